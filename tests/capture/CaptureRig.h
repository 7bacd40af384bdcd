#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "capture/CaptureView.h"
#include "settings/Settings.h"
#include "support/TestApp.h"

namespace kadrel {

// Files whose frame writes can be made to fail after a number of frames, for a given reason,
// with a fixed free space. A failed write behaves like the real one: the folder is made, the
// frame is not there.
class FaultyFiles : public Files {
 public:
  Status write(const fs::path& path, std::string_view bytes) override {
    if (path.extension() != ".png") return Files::write(path, bytes);
    if (writesLeft == 0) {
      makeFolder(path.parent_path()).ignoreFailure();
      return Status::failure("Cannot create " + partialPathOf(path).string() + ": " + reason);
    }
    if (writesLeft > 0) --writesLeft;
    return Files::write(path, bytes);
  }
  std::uint64_t freeSpace(const fs::path&) const override {
    return writesLeft == 0 ? 0 : freeBytes;
  }

  // -1: never fail.
  std::atomic<int> writesLeft = -1;
  std::string reason = "No space left on device";
  std::uint64_t freeBytes = 7ull << 30;
};

// File work that takes stepMs of virtual time: each outcome arrives that long after the work
// was asked for, as if encoding and writing took that long.
class SlowWriter : public CaptureWriter {
 public:
  SlowWriter(VirtualLoop& loop, Files& files, double stepMs)
      : CaptureWriter(loop, files), loop_(loop), stepMs_(stepMs) {}

 protected:
  void submit(std::function<WriteOutcome()> job, Done done) override {
    CaptureWriter::submit(std::move(job), [this, done = std::move(done)](WriteOutcome outcome) {
      auto kept = std::make_shared<WriteOutcome>(std::move(outcome));
      loop_.delay(stepMs_, [done, kept] { done(std::move(*kept)); });
    });
  }

 private:
  VirtualLoop& loop_;
  double stepMs_;
};

// Everything an engine reported, in order.
struct CaptureLog {
  explicit CaptureLog(Capture& capture) : capture(capture) {
    CaptureListener listener;
    listener.started = [this] { ++starts; };
    listener.frameStored = [this](const CaptureProgress& p) { frames.push_back(p); };
    listener.elapsed = [this](const std::string& text) { elapsed.push_back(text); };
    listener.stopped = [this](const std::string& problem) { stops.push_back(problem); };
    id = capture.listen(std::move(listener));
  }
  ~CaptureLog() { capture.unlisten(id); }

  Capture& capture;
  Capture::ListenerId id;
  int starts = 0;
  std::vector<CaptureProgress> frames;
  std::vector<std::string> elapsed;
  std::vector<std::string> stops;
};

// A screen that only notes how it was opened.
class StandInView : public Screen {
 public:
  StandInView(std::string name, const ScreenData& data) : Screen(std::move(name), data) {}
};

// The capture engine, the camera source and the capture screen on the virtual loop, with
// stand-ins for the home and preview screens that record what they were opened with.
// The stage is small by default: the live picture is redrawn on every display frame.
struct CaptureRig {
  explicit CaptureRig(int width = 96, int height = 160)
      : t(width, height),
        context{{t.loop,
                 files,
                 t.camera,
                 t.context.paths,
                 t.context.config,
                 t.context.appDir,
                 nullptr,
                 nullptr,
                 {},
                 nullptr,
                 {},
                 &t.workers},
                t.stage,
                t.nav,
                t.device,
                t.links},
        settings(context),
        cam(context),
        capture(context, cam) {
    EXPECT_TRUE(cam.initCamera().ok());
    t.nav.registerScreen("StartView", [](const ScreenData& data) {
      return std::make_unique<StandInView>("StartView", data);
    });
    t.nav.registerScreen("PreviewView", [this](const ScreenData& data) {
      previews.push_back(data);
      previewTimes.push_back(t.loop.now());
      if (liveView()) recordTextAtStop = view->captureMenuUI->itemText("captureRecordClip").text;
      return std::make_unique<StandInView>("PreviewView", data);
    });
    t.nav.registerScreen("CaptureView", [this](const ScreenData& data) {
      auto screen = std::make_unique<CaptureView>(context, cam, capture, data);
      view = screen.get();
      viewAlive = screen->root().lifetime();
      return screen;
    });
    t.nav.push("StartView");
  }

  // A copy of the stored settings with some values changed.
  std::shared_ptr<XmlRecord> settingsWith(
      std::initializer_list<std::pair<const char*, const char*>> values) const {
    auto copy = std::make_shared<XmlRecord>(*context.settings);
    for (const auto& [name, value] : values) copy->setValue(name, value);
    return copy;
  }
  // Changes the stored settings (what the capture screen copies when it opens).
  void store(std::initializer_list<std::pair<const char*, const char*>> values) {
    EXPECT_TRUE(settings.saveSettings(settingsWith(values)->toString()).ok());
  }
  void openCaptureView() {
    t.nav.push("CaptureView");
    t.loop.runUntilIdle();
  }
  // Starts a capture with the stored settings, some values changed.
  void start(std::initializer_list<std::pair<const char*, const char*>> values) {
    capture.startCaptureHandler(settingsWith(values));
  }
  // A 90 x 60 camera picture of one colour.
  void deliver(std::uint32_t colour = 0xFF336699) {
    t.camera.deliver(Bitmap(90, 60, true, colour));
  }
  std::string itemText(const std::string& item) { return view->captureMenuUI->itemText(item).text; }
  // The capture screen while it exists.
  CaptureView* liveView() const { return viewAlive.alive() ? view : nullptr; }
  std::filesystem::path tmp() const { return context.appDir / "tmp"; }
  std::filesystem::path folder(int n) const {
    return tmp() / ("tempCaptured_" + std::to_string(n));
  }
  std::filesystem::path frame(int n, int k) const {
    return folder(n) / ("capturedFrame" + std::to_string(k) + ".png");
  }

  // Before t: the writes t's workers still run when the rig ends use these files.
  FaultyFiles files;
  TestContext t;
  AppContext context;
  Settings settings;
  Cam cam;
  Capture capture;
  CaptureView* view = nullptr;
  Lifetime::Watch viewAlive;
  std::vector<ScreenData> previews;
  std::vector<double> previewTimes;
  std::string recordTextAtStop;
};

}  // namespace kadrel
