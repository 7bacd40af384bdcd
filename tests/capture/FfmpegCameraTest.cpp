// The real camera path: pictures read through the camera plugin from FFmpeg's own sources, from
// video files and from a network camera on 127.0.0.1, checked against FFmpeg's command-line
// decoder and fed to the capture engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/CaptureView.h"
#include "platform/CameraName.h"
#include "platform/PluginCamera.h"
#include "platform/WorkerPool.h"
#include "platform/ffmpeg/FfmpegCamera.h"
#include "settings/Settings.h"
#include "support/FakeDevice.h"
#include "support/FakeLinks.h"
#include "support/MjpegServer.h"
#include "support/RtspServer.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"
#include "support/VirtualMonotonicClock.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::quoted;
using testing::runCommand;

CameraName nameOf(const std::string& text) {
  const Result<CameraName> name = CameraName::parse(text);
  EXPECT_TRUE(name.ok()) << name.error();
  return name.value_or(CameraName{});
}

// The frames FFmpeg's own program gives for its input arguments, at width x height.
std::vector<Bitmap> ffmpegFrames(const std::string& input, int width, int height, int count) {
  const auto result = runCommand("ffmpeg -v error " + input + " -frames:v " +
                                 std::to_string(count) + " -f rawvideo -pix_fmt bgra -");
  EXPECT_EQ(result.exitStatus, 0);
  const std::size_t frameBytes = static_cast<std::size_t>(width) * height * 4;
  std::vector<Bitmap> frames;
  for (std::size_t at = 0; at + frameBytes <= result.output.size(); at += frameBytes) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    std::memcpy(pixels.data(), result.output.data() + at, frameBytes);
    frames.emplace_back(width, height, true, std::move(pixels));
  }
  EXPECT_EQ(frames.size(), static_cast<std::size_t>(count));
  return frames;
}

// Mean difference of the colour channels, 0 to 255.
double difference(const Bitmap& a, const Bitmap& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels().size() && i < b.pixels().size(); ++i) {
    for (int shift : {0, 8, 16}) {
      sum += std::abs(static_cast<int>(a.pixels()[i] >> shift & 0xFF) -
                      static_cast<int>(b.pixels()[i] >> shift & 0xFF));
    }
  }
  return sum / (3.0 * static_cast<double>(a.pixels().size()));
}

// Which of the frames the picture is closest to.
std::size_t nearest(const Bitmap& picture, const std::vector<Bitmap>& frames) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) {
    if (difference(picture, frames[i]) < difference(picture, frames[best])) best = i;
  }
  return best;
}

// A device or a network camera delivers at its own pace on the reader thread: this runs the loop
// (without moving its time) until what the test waits for has arrived, for at most 10 s.
bool runUntil(VirtualLoop& loop, const std::function<bool()>& arrived) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    loop.runUntilIdle();
    if (arrived()) return true;
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What the camera's worker or a local server does, waited for without the loop, for at most
// 10 s.
bool waitFor(const std::function<bool()>& happened) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!happened()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::shared_ptr<XmlRecord> settingsAt(const std::string& resolution) {
  auto settings = std::make_shared<XmlRecord>(*XmlRecord::parse(Settings::defaultText()));
  settings->setValue("resolution", resolution);
  return settings;
}

TEST(FfmpegCamera, AFilterPictureArrivesOnTheLoopAtTheStoredResolutionInItsColour) {
  VirtualLoop loop;
  PluginCamera camera(loop, nameOf("lavfi:color=c=red:size=320x240:rate=10"));
  const auto settings = settingsAt("1080x720");
  Cam cam(camera, settings);
  ASSERT_TRUE(cam.initCamera().ok());
  EXPECT_EQ(camera.pictureWidth(), 0) << "opened on a worker, not on the loop";
  EXPECT_FALSE(cam.renderBitData());

  loop.runUntilIdle();
  EXPECT_EQ(camera.pictureWidth(), 320);
  for (const auto& [width, height] : {std::pair{1080, 720}, {360, 240}, {320, 240}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    cam.initVideo(width, height);
    const auto frame = cam.renderBitData();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), width);
    EXPECT_EQ(frame->height(), height);
    for (const std::uint32_t pixel : frame->pixels()) {
      ASSERT_EQ(pixel >> 24, 0xFFu);
      // Red through YUV and back: within a few steps of FF0000.
      ASSERT_GE(pixel >> 16 & 0xFF, 0xF8u);
      ASSERT_LE(pixel >> 8 & 0xFF, 4u);
      ASSERT_LE(pixel & 0xFF, 4u);
    }
  }
}

TEST(FfmpegCamera, AFilterGraphPlaysAtItsOwnRateOnTheLoopsClock) {
  const std::string graph = "testsrc2=size=80x60:rate=30";
  const std::vector<Bitmap> frames = ffmpegFrames("-f lavfi -i " + graph, 80, 60, 91);
  ASSERT_EQ(frames.size(), 91u);
  VirtualLoop loop;
  PluginCamera camera(loop, nameOf("lavfi:" + graph));
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  loop.runUntilIdle();
  std::vector<std::size_t> shown;
  for (const double step : {0.0, 1000.0, 1500.0, 499.0}) {
    loop.advance(step);
    const auto picture = camera.grab(80, 60);
    ASSERT_TRUE(picture);
    shown.push_back(nearest(*picture, frames));
    EXPECT_LT(difference(*picture, frames[shown.back()]), 2.0) << "frame " << shown.back();
  }
  // 0 s, 1 s, 2.5 s and 2.999 s at 30 per second.
  EXPECT_EQ(shown, (std::vector<std::size_t>{0, 30, 75, 89}));
}

TEST(FfmpegCamera, AnUnchangedPictureIsTheSameBitmapAndABitmapHeldStaysAsItWas) {
  VirtualLoop loop;
  PluginCamera camera(loop, nameOf("lavfi:testsrc2=size=80x60:rate=10"));
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  // Half way between two pictures, every 100 ms.
  loop.advance(50);
  std::vector<BitmapPtr> held;
  std::vector<std::vector<std::uint32_t>> asGiven;
  for (int picture = 0; picture < 4; ++picture) {
    SCOPED_TRACE("picture " + std::to_string(picture));
    const BitmapPtr bitmap = camera.grab(40, 30);
    ASSERT_TRUE(bitmap);
    // The screen repaints when its bitmap is another one.
    EXPECT_EQ(camera.grab(40, 30), bitmap) << "the same picture, converted once";
    for (const BitmapPtr& earlier : held) EXPECT_NE(bitmap, earlier);
    held.push_back(bitmap);
    asGiven.push_back(bitmap->pixels());
    loop.advance(100);
  }
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i]->pixels(), asGiven[i]) << "picture " << i << " was written over";
  }
  EXPECT_NE(asGiven[0], asGiven[1]) << "the pictures move";
}

TEST(FfmpegCamera, AVideoFileOrAFilterGraphThatEndsPlaysAgainAtItsOwnRate) {
  TempDir folder;
  const std::string graph = "testsrc2=size=160x120:rate=10:duration=1";
  const auto file = folder.path() / "garden.mkv";
  ASSERT_EQ(
      runCommand("ffmpeg -v error -f lavfi -i " + graph + " -c:v ffv1 " + quoted(file)).exitStatus,
      0);
  struct Case {
    std::string camera;
    std::string ffmpegInput;
  };
  for (const Case& c : {Case{"file:" + file.string(), "-i " + quoted(file)},
                        Case{"lavfi:" + graph, "-f lavfi -i " + graph}}) {
    SCOPED_TRACE(c.camera);
    const std::vector<Bitmap> frames = ffmpegFrames(c.ffmpegInput, 160, 120, 10);
    ASSERT_EQ(frames.size(), 10u);
    VirtualLoop loop;
    PluginCamera camera(loop, nameOf(c.camera));
    EXPECT_TRUE(camera.isSupported());
    ASSERT_TRUE(camera.open(720, 480, 30).ok());
    loop.runUntilIdle();
    std::vector<std::size_t> shown;
    // 0, 0.5 s, then 1.1 s and 2.1 s: the second and third time through.
    for (const double step : {0.0, 500.0, 600.0, 1000.0, 850.0}) {
      loop.advance(step);
      const auto picture = camera.grab(160, 120);
      ASSERT_TRUE(picture);
      shown.push_back(nearest(*picture, frames));
      EXPECT_LT(difference(*picture, frames[shown.back()]), 2.0);
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 5, 1, 1, 9}));
    EXPECT_FALSE(camera.reconnecting());
  }
}

TEST(FfmpegCamera, WhatCannotBeOpenedSaysSoWithTheAddressMasked) {
  TempDir folder;
  // A port that was free a moment ago: nothing answers there.
  MjpegServer gone("");
  ASSERT_TRUE(gone.start());
  const int port = gone.port();
  gone.stop();
  struct Case {
    std::string name;
    std::string reason;
  };
  const std::string address = "127.0.0.1:" + std::to_string(port) + "/video.mjpg";
  for (const Case& c : {
           Case{"http://admin:hunter2@" + address,
                "The camera at http://***@" + address + " cannot be opened (Connection refused)"},
           Case{"rtsp://admin:hunter2@" + address,
                "The camera at rtsp://***@" + address + " cannot be opened (Connection refused)"},
           Case{"lavfi:nosuchfilter", "The filter camera lavfi:nosuchfilter cannot be opened ("},
           // Sound only, and a graph that waits for pictures it is never given.
           Case{"lavfi:sine", "The filter camera lavfi:sine offers no picture"},
           Case{"lavfi:scale=80:60",
                "The filter camera lavfi:scale=80:60 cannot be opened (Invalid argument)"},
       }) {
    SCOPED_TRACE(c.name);
    VirtualLoop loop;
    PluginCamera camera(loop, nameOf(c.name));
    std::vector<std::string> failures;
    camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
    ASSERT_TRUE(camera.open(720, 480, 30).ok());
    loop.runUntilIdle();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rfind(c.reason, 0), 0u) << failures[0];
    EXPECT_EQ(failures[0].find("hunter2"), std::string::npos);
    EXPECT_EQ(camera.open(720, 480, 30).error(), failures[0]);
  }
  VirtualLoop loop;
  PluginCamera missing(loop, nameOf("file:" + (folder.path() / "gone.mp4").string()));
  EXPECT_FALSE(missing.isSupported());
  EXPECT_EQ(missing.open(720, 480, 30).error(),
            "There is no video file at " + (folder.path() / "gone.mp4").string());
}

// The capture screen showing a graph of 30 pictures a second, with what it reaches.
struct CaptureScreenOnAGraph {
  CaptureScreenOnAGraph()
      : camera(loop, nameOf("lavfi:" + graph)),
        context{{loop,
                 files,
                 camera,
                 Paths{dir.path() / "private", dir.path() / "storage"},
                 Config(),
                 dir.path() / "storage" / "Kadrel",
                 nullptr,
                 nullptr,
                 {},
                 nullptr,
                 {},
                 &workers},
                stage,
                nav,
                device,
                links},
        settings(context),
        cam(context),
        capture(context, cam) {
    EXPECT_TRUE(cam.initCamera().ok());
    nav.registerScreen("CaptureView", [this](const ScreenData& data) {
      auto screen = std::make_unique<CaptureView>(context, cam, capture, data);
      view = screen.get();
      return screen;
    });
    nav.registerScreen("PreviewView", [](const ScreenData& data) {
      return std::make_unique<Screen>("PreviewView", data);
    });
    nav.push("CaptureView");
    loop.runUntilIdle();
    // After the live picture has drawn, on the same display frame: each new bitmap is a new
    // picture (an unchanged one is the same bitmap).
    drawing = loop.onFrame([this] {
      if (nav.activeName() != "CaptureView") return;
      if (view->videoPicture && view->videoPicture->bitmap != lastDrawn) {
        lastDrawn = view->videoPicture->bitmap;
        ++drawn;
      }
    });
  }

  const std::string graph = "testsrc2=size=160x120:rate=30";
  TempDir dir;
  VirtualLoop loop;
  Files files;
  Stage stage{loop, 480, 800};
  Navigator nav{stage};
  FakeDevice device;
  FakeLinks links;
  PluginCamera camera;
  WorkerPool workers{WorkerPool::threadsForBudget(0)};
  AppContext context;
  Settings settings;
  Cam cam;
  Capture capture;
  CaptureView* view = nullptr;
  TaskId drawing = 0;
  BitmapPtr lastDrawn;
  int drawn = 0;
};

TEST(FfmpegCamera, TheCaptureScreenWakesTheLoopOncePerPictureAndDrawsEveryPicture) {
  CaptureScreenOnAGraph screen;
  screen.loop.advance(1000);
  ASSERT_GT(screen.drawn, 0) << "the live picture shows";
  const std::uint64_t wakeUps = screen.loop.wakeUps();
  const int drawn = screen.drawn;
  screen.loop.advance(3000);
  EXPECT_EQ(screen.drawn - drawn, 90) << "3 s at 30 pictures a second, none skipped";
  EXPECT_EQ(screen.loop.wakeUps() - wakeUps, 90u) << "the display frame that draws, nothing else";
}

TEST(FfmpegCamera, FramesCapturedUnderTheLivePictureAreThePicturesOfTheirMoment) {
  CaptureScreenOnAGraph screen;
  const std::vector<Bitmap> frames = ffmpegFrames("-f lavfi -i " + screen.graph, 160, 120, 241);
  ASSERT_EQ(frames.size(), 241u);
  // Between two pictures: 4 s is picture 120, 4.033 s picture 121.
  screen.loop.advance(4015);
  auto settings = settingsAt("160x120");
  for (const auto& [name, value] : {std::pair{"captureEvery", "1"},
                                    {"timeScale", "seconds"},
                                    {"captureMethod", "memory"},
                                    {"limitMode", "frame"},
                                    {"limitValue", "3"}}) {
    settings->setValue(name, value);
  }
  screen.capture.startCaptureHandler(settings);
  screen.loop.advance(3000);
  ASSERT_EQ(screen.capture.captureArray.bitmaps.size(), 3u);
  std::vector<std::size_t> moments;
  for (const BitmapPtr& frame : screen.capture.captureArray.bitmaps) {
    moments.push_back(nearest(*frame, frames));
    EXPECT_LT(difference(*frame, frames[moments.back()]), 2.0) << "whole, as FFmpeg makes it";
  }
  // 4.015 s, 5.015 s and 6.015 s at 30 per second.
  EXPECT_EQ(moments, (std::vector<std::size_t>{120, 150, 180}));

  // The preview took the screen's place: with no live view the graph goes on at its own rate,
  // on a timer per picture.
  ASSERT_EQ(screen.nav.activeName(), "PreviewView");
  screen.loop.cancel(screen.drawing);
  const std::uint64_t wakeUps = screen.loop.wakeUps();
  screen.loop.advance(1000);
  EXPECT_EQ(screen.loop.wakeUps() - wakeUps, 30u);
  const BitmapPtr picture = screen.camera.grab(160, 120);
  ASSERT_TRUE(picture);
  EXPECT_EQ(nearest(*picture, frames), 240u) << "8.015 s";
}

// The picture of the network camera: a JPEG of the filter graph made by FFmpeg's program.
std::string jpegOf(const std::string& graph) {
  const auto result =
      runCommand("ffmpeg -v error -f lavfi -i " + graph + " -frames:v 1 -f mjpeg -");
  EXPECT_EQ(result.exitStatus, 0);
  return result.output;
}

std::string blueJpeg() {
  return jpegOf("color=c=blue:size=160x120");
}

TEST(FfmpegCamera, ANetworkCameraHandsOverItsNewestPictureWithoutWakingTheLoop) {
  MjpegServer server(blueJpeg());
  ASSERT_TRUE(server.start());
  VirtualLoop loop;
  PluginCamera camera(loop,
                      nameOf("http://127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg"));
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  loop.runUntilIdle();
  ASSERT_EQ(camera.pictureWidth(), 160);
  const std::uint64_t wakeUps = loop.wakeUps();
  const int sent = server.partsSent();
  // A part every 20 ms: the camera reads ten more while the loop sleeps.
  ASSERT_TRUE(waitFor([&] { return server.partsSent() >= sent + 10; }));
  loop.runUntilIdle();
  EXPECT_EQ(loop.wakeUps(), wakeUps) << "no post per picture";
  const auto picture = camera.grab(160, 120);
  ASSERT_TRUE(picture);
  EXPECT_GT(picture->pixel(80, 60) & 0xFF, 0xF0u) << "blue";
  EXPECT_FALSE(camera.reconnecting());
}

TEST(FfmpegCamera, ASnapshotAddressIsAskedOncePerGrab) {
  MjpegServer server(blueJpeg(), MjpegServer::Mode::Snapshot);
  ASSERT_TRUE(server.start());
  VirtualLoop loop;
  PluginCamera camera(
      loop, nameOf("http://127.0.0.1:" + std::to_string(server.port()) + "/snapshot.jpg"));
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  loop.runUntilIdle();
  EXPECT_EQ(server.requests(), 1);
  ASSERT_EQ(camera.pictureWidth(), 160);
  for (int grab = 1; grab <= 3; ++grab) {
    const auto picture = camera.grab(160, 120);
    ASSERT_TRUE(picture);
    EXPECT_GT(picture->pixel(80, 60) & 0xFF, 0xF0u) << "blue";
    EXPECT_LT(picture->pixel(80, 60) >> 16 & 0xFF, 0x10u);
    loop.runUntilIdle();
    EXPECT_EQ(server.requests(), 1 + grab);
  }
  EXPECT_FALSE(camera.reconnecting());
}

// A capture of a frame a second onto the disk, at resolution.
std::shared_ptr<XmlRecord> everySecondToDisk(const std::string& resolution) {
  auto settings = settingsAt(resolution);
  for (const auto& [name, value] :
       {std::pair{"captureEvery", "1"}, {"timeScale", "seconds"}, {"captureMethod", "disk"}}) {
    settings->setValue(name, value);
  }
  return settings;
}

// Each frame the capture stored decodes as a blue picture of 160 x 120.
void expectBlueFrames(const Capture& capture) {
  for (const auto& file : capture.captureArray.files) {
    const auto frame = ffmpegFrames("-i " + quoted(file), 160, 120, 1);
    ASSERT_EQ(frame.size(), 1u) << file;
    EXPECT_LT(frame[0].pixel(80, 60) & 0xFF0000, 0x100000u) << "blue, not red";
    EXPECT_GT(frame[0].pixel(80, 60) & 0xFF, 0xE0u);
  }
}

struct CameraLog {
  explicit CameraLog(Capture& capture) {
    CaptureListener listener;
    listener.cameraAway = [this](bool away, int skipped) { reports.emplace_back(away, skipped); };
    listener.stopped = [this](const std::string& problem) { stops.push_back(problem); };
    capture.listen(std::move(listener));
  }
  std::vector<std::pair<bool, int>> reports;
  std::vector<std::string> stops;
};

TEST(FfmpegCamera, ACaptureOfFiveFramesFromAFilterGraph) {
  TempDir media;
  VirtualLoop loop;
  Files files;
  PluginCamera camera(loop, nameOf("lavfi:testsrc2=size=320x240:rate=30"));
  const auto settings = settingsAt("360x240");
  Cam cam(camera, settings);
  ASSERT_TRUE(cam.initCamera().ok());
  loop.runUntilIdle();
  Capture capture(loop, files, cam, media.path());
  CameraLog log(capture);
  auto captureSettings = settingsAt("360x240");
  for (const auto& [name, value] : {std::pair{"captureEvery", "1"},
                                    {"timeScale", "seconds"},
                                    {"captureMethod", "disk"},
                                    {"limitMode", "frame"},
                                    {"limitValue", "5"}}) {
    captureSettings->setValue(name, value);
  }
  capture.startCaptureHandler(captureSettings);
  loop.advance(4000);
  ASSERT_EQ(log.stops, std::vector<std::string>{""});
  ASSERT_EQ(capture.captureArray.files.size(), 5u);
  std::vector<Bitmap> stored;
  for (const auto& file : capture.captureArray.files) {
    auto decoded = ffmpegFrames("-i " + quoted(file), 360, 240, 1);
    ASSERT_EQ(decoded.size(), 1u) << file;
    stored.push_back(std::move(decoded[0]));
  }
  for (std::size_t i = 1; i < stored.size(); ++i) {
    EXPECT_GT(difference(stored[i], stored[i - 1]), 0.1) << "frame " << i + 1 << " moved on";
  }
  EXPECT_EQ(capture.skippedFrames, 0);
  EXPECT_TRUE(log.reports.empty());
}

TEST(FfmpegCamera, ANetworkCameraThatDropsIsReopenedWithBackoffWhileTheCaptureSkipsFrames) {
  MjpegServer server(blueJpeg());
  ASSERT_TRUE(server.start());
  TempDir media;
  VirtualLoop loop;
  Files files;
  PluginCamera camera(
      loop,
      nameOf("http://viewer:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg"));
  std::vector<std::string> failures;
  camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  const auto settings = settingsAt("160x120");
  Cam cam(camera, settings);
  ASSERT_TRUE(cam.initCamera().ok());
  loop.runUntilIdle();
  ASSERT_EQ(camera.pictureWidth(), 160);

  Capture capture(loop, files, cam, media.path());
  CameraLog log(capture);
  capture.startCaptureHandler(everySecondToDisk("160x120"));
  loop.advance(1000);
  EXPECT_EQ(capture.captureFrames, 2);

  // The camera loses power between two frames.
  server.stop();
  ASSERT_TRUE(runUntil(loop, [&] { return camera.reconnecting(); }));
  loop.advance(1000);
  EXPECT_EQ(capture.skippedFrames, 1) << "its last picture is an interval old";
  EXPECT_EQ(server.requests(), 1) << "the first reopening, after 1 s, found nothing";
  ASSERT_TRUE(server.start());
  loop.advance(1000);
  EXPECT_EQ(capture.skippedFrames, 2);
  EXPECT_TRUE(camera.reconnecting()) << "the next reopening comes 2 s after the first";
  loop.advance(1000);
  EXPECT_FALSE(camera.reconnecting());
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(capture.skippedFrames, 3) << "the frame due as the reopening starts is skipped too";
  EXPECT_EQ(capture.captureFrames, 2);
  loop.advance(1000);
  EXPECT_EQ(capture.captureFrames, 3);
  loop.advance(1000);
  capture.stopCaptureHandler();
  loop.runUntilIdle();

  EXPECT_EQ(capture.captureFrames, 4);
  EXPECT_EQ(capture.skippedFrames, 3);
  EXPECT_EQ(log.reports, (std::vector<std::pair<bool, int>>{
                             {true, 0}, {true, 1}, {true, 2}, {true, 3}, {false, 3}}));
  EXPECT_EQ(Capture::cameraLostText(0), "Camera lost, reconnecting …");
  EXPECT_EQ(Capture::cameraLostText(2), "Camera lost, reconnecting … 2 frames skipped");
  EXPECT_TRUE(failures.empty()) << "a camera that was there is waited for, not given up";
  // Whole frames only, and nothing half written beside them.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(capture.tempDir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"capturedFrame1.png", "capturedFrame2.png",
                                             "capturedFrame3.png", "capturedFrame4.png"}));
  expectBlueFrames(capture);
}

TEST(FfmpegCamera, AStreamThatStaysConnectedButSendsNothingFor10SecondsIsReopened) {
  // Larger than what FFmpeg reads to tell the format, so that one part opens the stream.
  MjpegServer server(jpegOf("testsrc2=size=160x120"), MjpegServer::Mode::Hanging);
  ASSERT_TRUE(server.start());
  TempDir media;
  VirtualLoop loop;
  Files files;
  PluginCamera camera(loop,
                      nameOf("http://127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg"));
  const auto settings = settingsAt("160x120");
  Cam cam(camera, settings);
  ASSERT_TRUE(cam.initCamera().ok());
  loop.runUntilIdle();
  ASSERT_EQ(camera.pictureWidth(), 160) << "the one picture the server sends, at 0 s";

  // Frames fall due half way between whole seconds, clear of the camera's own moments.
  loop.advance(500);
  Capture capture(loop, files, cam, media.path());
  CameraLog log(capture);
  capture.startCaptureHandler(everySecondToDisk("160x120"));
  loop.advance(9499);
  EXPECT_FALSE(camera.reconnecting()) << "9.999 s without a picture";
  EXPECT_EQ(capture.captureFrames, 10) << "the last picture, until the camera counts as stalled";
  loop.advance(1);
  EXPECT_TRUE(camera.reconnecting()) << "10 s without a picture";
  EXPECT_TRUE(runUntil(loop, [&] { return server.hangUps() == 1; }))
      << "the hung connection is closed";
  EXPECT_EQ(server.requests(), 1);

  loop.advance(500);
  EXPECT_EQ(capture.skippedFrames, 1);
  loop.advance(500);
  EXPECT_EQ(server.requests(), 2) << "reopened 1 s after the stall";
  EXPECT_FALSE(camera.reconnecting());
  loop.advance(500);
  capture.stopCaptureHandler();
  loop.runUntilIdle();
  EXPECT_EQ(capture.captureFrames, 11);
  EXPECT_EQ(capture.skippedFrames, 1);
  EXPECT_EQ(log.reports, (std::vector<std::pair<bool, int>>{{true, 0}, {true, 1}, {false, 1}}));
}

// An open of a silent camera seen from FFmpeg's side. Once the server has read request number
// request, FFmpeg waits for the answer and asks the camera's clock about every 100 ms: with the
// clock 4.9 s past the open's start it goes on asking, so the open goes on; at 5 s the camera
// gives up and closes the connection.
void checkGivenUpAt5Seconds(VirtualMonotonicClock& clock, const MjpegServer& server, int request) {
  ASSERT_TRUE(waitFor([&] { return server.requests() == request; })) << "the camera asks";
  const int hangUps = server.hangUps();
  clock.advance(std::chrono::milliseconds(4900));
  // The reads counted after this one see 4.9 s; an open found due reads the clock no more.
  const std::int64_t seen = clock.reads();
  EXPECT_TRUE(waitFor([&] { return clock.reads() >= seen + 3; })) << "still waiting at 4.9 s";
  EXPECT_EQ(server.hangUps(), hangUps);
  clock.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(waitFor([&] { return server.hangUps() == hangUps + 1; })) << "given up at 5 s";
}

// The same, and then the clock moves far on whatever happened: a loop may be waiting for the
// open, and no open may be left waiting for ever.
void expectGivenUpAt5Seconds(VirtualMonotonicClock& clock, const MjpegServer& server, int request) {
  checkGivenUpAt5Seconds(clock, server, request);
  clock.advance(std::chrono::hours(1));
}

TEST(FfmpegCamera, ANetworkCameraThatNeverAnswersIsGivenUpAfter5SecondsOfTheCamerasClock) {
  for (const std::string scheme : {"http", "rtsp"}) {
    SCOPED_TRACE(scheme);
    MjpegServer server("", MjpegServer::Mode::Silent);
    ASSERT_TRUE(server.start());
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/live";
    VirtualMonotonicClock clock;
    VirtualLoop loop;
    FfmpegCamera camera(loop, nameOf(scheme + "://admin:hunter2@" + address), clock);
    std::vector<std::string> failures;
    camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
    ASSERT_TRUE(camera.open(720, 480, 30).ok());
    // The loop would wait for the open: it runs once the open has ended.
    expectGivenUpAt5Seconds(clock, server, 1);
    loop.runUntilIdle();
    EXPECT_EQ(failures, std::vector<std::string>{"The camera at " + scheme + "://***@" + address +
                                                 " did not answer in time (Immediate exit "
                                                 "requested)"});
    EXPECT_EQ(server.requests(), 1) << "a camera never seen is not tried again";
  }
}

TEST(FfmpegCamera, ACameraThatComesBackSilentIsGivenUpAfter5SecondsAndTriedAgainWithBackoff) {
  MjpegServer server(blueJpeg());
  ASSERT_TRUE(server.start());
  VirtualMonotonicClock clock;
  VirtualLoop loop;
  FfmpegCamera camera(
      loop, nameOf("http://127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg"), clock);
  std::vector<std::string> failures;
  camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  ASSERT_TRUE(camera.open(160, 120, 30).ok());
  loop.runUntilIdle();
  ASSERT_EQ(camera.pictureWidth(), 160);

  // The camera loses power and comes back hung: it takes connections and answers none.
  server.stop();
  server.setMode(MjpegServer::Mode::Silent);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(runUntil(loop, [&] { return camera.reconnecting(); }));
  // The reopening, 1 s after the loss, holds the loop until the open ends: the camera's clock is
  // moved meanwhile from another thread.
  auto watching =
      std::async(std::launch::async, [&] { expectGivenUpAt5Seconds(clock, server, 2); });
  loop.advance(1000);
  watching.get();
  EXPECT_TRUE(camera.reconnecting());

  server.setMode(MjpegServer::Mode::Stream);
  loop.advance(1999);
  EXPECT_EQ(server.requests(), 2) << "the next reopening comes 2 s after the one given up";
  EXPECT_TRUE(camera.reconnecting());
  loop.advance(1);
  EXPECT_EQ(server.requests(), 3);
  EXPECT_FALSE(camera.reconnecting());
  EXPECT_TRUE(failures.empty()) << "a camera that was there is waited for, not given up";
}

TEST(FfmpegCamera, AnRtspCameraThatIsSwitchedOffMidCaptureIsReopenedWhenItIsBack) {
  RtspServer server;
  ASSERT_TRUE(server.start()) << "GStreamer's RTSP server (scripts/packages.txt) is needed";
  TempDir media;
  VirtualLoop loop;
  Files files;
  PluginCamera camera(
      loop, nameOf("rtsp://viewer:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/live"));
  std::vector<std::string> failures;
  camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  const auto settings = settingsAt("160x120");
  Cam cam(camera, settings);
  ASSERT_TRUE(cam.initCamera().ok());
  loop.runUntilIdle();
  ASSERT_EQ(camera.pictureWidth(), 160) << (failures.empty() ? "" : failures[0]);

  Capture capture(loop, files, cam, media.path());
  CameraLog log(capture);
  capture.startCaptureHandler(everySecondToDisk("160x120"));
  loop.advance(1000);
  EXPECT_EQ(capture.captureFrames, 2);
  server.stop();
  ASSERT_TRUE(runUntil(loop, [&] { return camera.reconnecting(); }));
  loop.advance(1000);
  EXPECT_EQ(capture.skippedFrames, 1);
  ASSERT_TRUE(server.start());
  // The first reopening, 1 s after the loss, found nothing; the second comes 2 s later.
  loop.advance(2000);
  EXPECT_FALSE(camera.reconnecting());
  EXPECT_EQ(capture.skippedFrames, 3);
  loop.advance(1000);
  capture.stopCaptureHandler();
  loop.runUntilIdle();

  EXPECT_EQ(capture.captureFrames, 3);
  EXPECT_EQ(log.reports, (std::vector<std::pair<bool, int>>{
                             {true, 0}, {true, 1}, {true, 2}, {true, 3}, {false, 3}}));
  EXPECT_TRUE(failures.empty());
  expectBlueFrames(capture);
}

// What a hostile or broken MJPEG camera sends toward one picture is read up to 32 MB and no
// further, whatever it declares or however long it goes on.
constexpr std::int64_t kMostReadTowardAPicture = 34'000'000;

const MjpegServer::Mode kHostileModes[] = {
    MjpegServer::Mode::HugePart, MjpegServer::Mode::NoBoundary, MjpegServer::Mode::EndlessHeader};

std::string hostileName(MjpegServer::Mode mode) {
  return mode == MjpegServer::Mode::HugePart     ? "a part declaring 2 GB"
         : mode == MjpegServer::Mode::NoBoundary ? "a part without length or boundary"
                                                 : "a part header without an end";
}

TEST(FfmpegCamera, AHostileStreamFromTheStartIsRefusedWithAMessageHavingReadAtMost32MB) {
  for (const MjpegServer::Mode mode : kHostileModes) {
    SCOPED_TRACE(hostileName(mode));
    MjpegServer server(blueJpeg(), mode);
    ASSERT_TRUE(server.start());
    const std::string address = "127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg";
    VirtualLoop loop;
    FfmpegCamera camera(loop, nameOf("http://viewer:hunter2@" + address));
    std::vector<std::string> failures;
    camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
    ASSERT_TRUE(camera.open(160, 120, 30).ok());
    ASSERT_TRUE(runUntil(loop, [&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<std::string>{"The camera at http://***@" + address +
                                                 " sent more than 32 MB without a whole picture; "
                                                 "the picture is refused"});
    EXPECT_GT(camera.mostBytesForOnePicture(), 32 << 20) << "read up to the limit";
    EXPECT_LT(camera.mostBytesForOnePicture(), kMostReadTowardAPicture);
    EXPECT_EQ(camera.pictureWidth(), 0);
  }
}

TEST(FfmpegCamera, ACameraTurnedHostileIsWarnedAboutAndReopenedUntilItSendsPicturesAgain) {
  for (const MjpegServer::Mode mode : kHostileModes) {
    SCOPED_TRACE(hostileName(mode));
    MjpegServer server(blueJpeg());
    ASSERT_TRUE(server.start());
    VirtualLoop loop;
    FfmpegCamera camera(
        loop, nameOf("http://127.0.0.1:" + std::to_string(server.port()) + "/video.mjpg"));
    std::vector<std::string> failures;
    std::vector<std::string> warnings;
    camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
    camera.onWarning = [&](const std::string& warning) { warnings.push_back(warning); };
    ASSERT_TRUE(camera.open(160, 120, 30).ok());
    loop.runUntilIdle();
    ASSERT_EQ(camera.pictureWidth(), 160);

    server.stop();
    server.setMode(mode);
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(runUntil(loop, [&] { return camera.reconnecting(); }));
    // The reopening, 1 s after the loss, meets the hostile stream and gives it up.
    loop.advance(1000);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(" sent more than 32 MB without a whole picture; the picture is "
                               "refused"),
              std::string::npos)
        << warnings[0];
    EXPECT_TRUE(camera.reconnecting());
    EXPECT_EQ(camera.pictureWidth(), 160) << "the last good picture stays";

    server.setMode(MjpegServer::Mode::Stream);
    loop.advance(2000);
    EXPECT_FALSE(camera.reconnecting()) << "the next reopening, 2 s later, finds pictures";
    EXPECT_TRUE(failures.empty());
    EXPECT_LT(camera.mostBytesForOnePicture(), kMostReadTowardAPicture);
  }
}

}  // namespace
}  // namespace kadrel
