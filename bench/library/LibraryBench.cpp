// The library screen over a large media folder: the time from pushing the screen (scan
// included) to the first painted list, the time until the thumbnails of the rows on screen have
// arrived, the time to build and paint each frame of a 60 Hz display while the list scrolls at
// 30 rows per second (the goal: none over 8 ms, half a frame), and the process's memory before and
// after, which should not follow the number of entries.
//
//   library_bench make MEDIA_DIR VIDEOS FOLDERS   videos with 720 x 480 thumbnails and
//                                                 descriptors, folders of two 720 x 480 frames
//   library_bench run MEDIA_DIR [SECONDS]         scrolls for SECONDS (default 10)

#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "ArtworkLibrary.h"
#include "FontBook.h"
#include "PartPainter.h"
#include "capture/Cam.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "library/VideoListView.h"
#include "platform/Headless.h"
#include "platform/LongTaskCheck.h"
#include "platform/RealtimeLoop.h"
#include "platform/TestPatternCamera.h"
#include "platform/WorkerPool.h"
#include "preview/Render.h"

namespace {

using namespace kadrel;
using Clock = std::chrono::steady_clock;

constexpr double kRowHeight = 126;
constexpr double kFrameMs = 1000.0 / 60;
constexpr double kStepPoints = kRowHeight * 30 / 60;
constexpr double kGoalMs = 8;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Resident memory at this moment, unlike the peak that getrusage reports. The second field of
// statm counts pages, so 2560 pages of 4096 bytes give 10 MB. If the file can't be opened, both
// counts stay 0 and so does the result.
double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The seed shifts the red ramp and sets the blue level, so neighbouring entries get different
// pictures. With seed 10, the pixel at (30, 20) has red 10 + 10 = 20, green 10 and blue 370 & 0xFF
// = 114. The pictures repeat after 256 seeds.
Bitmap picture(int seed) {
  Bitmap frame(720, 480, true);
  for (int y = 0; y < frame.height(); ++y) {
    for (int x = 0; x < frame.width(); ++x) {
      frame.setPixel(x, y,
                     0xFF000000u | ((x / 3 + seed) & 0xFF) << 16 | ((y / 2) & 0xFF) << 8 |
                         ((seed * 37) & 0xFF));
    }
  }
  return frame;
}

// Stops at the first write that fails and returns 1, leaving the files written so far in place.
int make(const fs::path& media, int videos, int folders) {
  Files files;
  const auto fail = [](const Status& status) {
    std::fprintf(stderr, "library_bench: %s\n", status.error().c_str());
    return 1;
  };
  for (int i = 0; i < videos; ++i) {
    const std::string name = "video" + std::to_string(i);
    // Filler bytes instead of a real video: these entries are for listing, not for playing.
    if (Status s = files.write(media / (name + ".flv"), std::string(4096, 'v')); !s) return fail(s);
    if (Status s = files.write(media / (name + ".png"), png::encode(picture(i))); !s)
      return fail(s);
    if (Status s = VideoList::writeDescriptor(files, media / (name + ".xml"),
                                              VideoList::descriptorFor(name + ".flv"));
        !s) {
      return fail(s);
    }
  }
  for (int i = 0; i < folders; ++i) {
    for (int k = 1; k <= 2; ++k) {
      const auto frame =
          media / ("sequence" + std::to_string(i)) / ("capturedFrame" + std::to_string(k) + ".png");
      if (Status s = files.write(frame, png::encode(picture(i + k), 1)); !s) return fail(s);
    }
  }
  return 0;
}

struct Figures {
  std::vector<double> frameMs;
  double median() {
    std::sort(frameMs.begin(), frameMs.end());
    return frameMs[frameMs.size() / 2];
  }
  double worst() const {
    return frameMs.empty() ? 0 : *std::max_element(frameMs.begin(), frameMs.end());
  }
  long over(double ms) const {
    return std::count_if(frameMs.begin(), frameMs.end(), [ms](double frame) { return frame > ms; });
  }
};

// A visible row counts as settled once it has a bitmap or shows its artwork instead. Hidden rows
// are skipped, so a list without visible rows is settled at once.
bool thumbnailsShown(VideoListView& view) {
  for (videoListSkin* row : view.videoList->rows()) {
    if (!row->visible) continue;
    const Part& bitmap = row->_image->get("thumbnailBitmap");
    const Part& artwork = row->_image->get("thumbnailArtwork");
    if (!bitmap.bitmap && !artwork.visible) return false;
  }
  return true;
}

int run(const fs::path& media, double seconds) {
  RealtimeLoop loop;
  Files files;
  Stage stage(loop, 480, 800);
  stage.setTextMeasure(FontBook::measurer());
  Navigator nav(stage);
  HeadlessDevice device;
  NoLinks links;
  TestPatternCamera camera(loop);
  WorkerPool workers(WorkerPool::threadsForBudget(0));
  AppContext context{{loop,
                      files,
                      camera,
                      Paths{media, media},
                      Config(),
                      media,
                      std::make_shared<XmlRecord>(*XmlRecord::parse(
                          "<kadrel_prefs><fps>30</fps><showTemp>yes</showTemp></kadrel_prefs>")),
                      nullptr,
                      {},
                      nullptr,
                      {},
                      &workers},
                     stage,
                     nav,
                     device,
                     links};
  Cam cam(context);
  Capture capture(context, cam);
  SimpleFlvWriter writer(files, workers);
  Render render(context, capture, writer);
  VideoList library(context);
  nav.registerScreen("VideoListView", [&](const ScreenData& data) {
    return std::make_unique<VideoListView>(context, library, render, data);
  });
  ArtworkLibrary artwork;
  PartPainter painter(artwork);
  QImage image(stage.width(), stage.height(), QImage::Format_ARGB32_Premultiplied);
  const auto paint = [&] {
    QPainter qp(&image);
    painter.paint(qp, stage);
  };
  paint();  // fonts and artwork loaded once, as the window has them before the library opens
  const double before = residentMegabytes();

  const auto open = Clock::now();
  double firstPaint = 0;
  double rowsShown = 0;
  double thumbnails = 0;
  VideoListView* view = nullptr;
  Figures figures;
  // Every task the loop runs while the list scrolls: one over the goal holds a frame back.
  Figures tasks;
  LongTaskCheck::enable(0.001, [&](const std::string&, double ms) {
    if (!figures.frameMs.empty()) tasks.frameMs.push_back(ms);
  });
  const int frames = static_cast<int>(seconds * 60);
  // Frames fall due on the display's cadence; a frame takes from when it fell due to the end of
  // its paint, so work that kept the loop busy at that moment counts against it.
  Clock::time_point due;
  // Half a row per display frame is 30 rows per second; back to the top at the end.
  std::function<void()> frame = [&] {
    LibraryList& list = *view->videoList;
    double offset = list.scrollOffset() + kStepPoints;
    if (offset > list.maxScroll()) offset = 0;
    list.scrollTo(offset);
    paint();
    figures.frameMs.push_back(msSince(due));
    if (static_cast<int>(figures.frameMs.size()) == frames) {
      loop.quit();
      return;
    }
    due += std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(kFrameMs));
    loop.delay(std::max(0.0, -msSince(due)), frame);
  };
  std::function<void()> waitForThumbnails = [&] {
    if (view->videoList->data().empty() || !thumbnailsShown(*view)) {
      loop.delay(1, waitForThumbnails);
      return;
    }
    paint();
    if (rowsShown == 0) rowsShown = msSince(open);
    thumbnails = msSince(open);
    due = Clock::now();
    frame();
  };
  std::function<void()> waitForRows = [&] {
    if (view->videoList->data().empty()) {
      loop.delay(1, waitForRows);
      return;
    }
    paint();
    rowsShown = msSince(open);
    waitForThumbnails();
  };
  loop.post([&] {
    nav.push("VideoListView");
    paint();
    firstPaint = msSince(open);
    view = static_cast<VideoListView*>(nav.activeScreen());
    waitForRows();
  });
  loop.run();
  LongTaskCheck::disable();
  LibraryList& list = *view->videoList;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "entries %zu rows %zu first_paint_ms %.1f rows_ms %.1f thumbnails_ms %.1f "
      "frame_median_ms %.2f frame_worst_ms %.2f frames_over_8ms %ld frames_over_10ms %ld "
      "frames %d loop_task_worst_ms %.2f loop_tasks_over_8ms %ld rss_before_mb %.1f "
      "rss_after_mb %.1f peak_mb %.1f\n",
      list.data().size(), list.rows().size(), firstPaint, rowsShown, thumbnails, figures.median(),
      figures.worst(), figures.over(kGoalMs), figures.over(10), frames, tasks.worst(),
      tasks.over(kGoalMs), before, residentMegabytes(), usage.ru_maxrss / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 5) return make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (command == "run" && (argc == 3 || argc == 4)) {
    // Must be set before the application object is built, since Qt picks its platform plugin
    // there. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return run(argv[2], argc == 4 ? std::atof(argv[3]) : 10);
  }
  std::fprintf(stderr,
               "Usage: library_bench make MEDIA_DIR VIDEOS FOLDERS\n"
               "       library_bench run MEDIA_DIR [SECONDS]\n");
  return 2;
}
