#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "preview/Preview.h"
#include "preview/PreviewView.h"
#include "preview/Render.h"
#include "support/TestApp.h"

namespace kadrel {

// Files with faults on demand: paths that look missing, and writes (whole or streamed) and
// renames to one extension that fail as on a full storage.
class FaultyFiles : public Files {
 public:
  bool exists(const fs::path& path) const override;
  Status write(const fs::path& path, std::string_view bytes) override;
  Result<std::unique_ptr<OutputFile>> createOutput(const fs::path& target) override;
  Status rename(const fs::path& from, const fs::path& to) override;

  std::set<fs::path> hidden;
  std::string failingExtension;
};

// The preview controllers and screens on the virtual loop, with a home screen and a library
// stand-in below them.
class PreviewFixture : public ::testing::Test {
 protected:
  PreviewFixture();
  ~PreviewFixture() override;

  static std::uint32_t colourOf(std::size_t index);
  static std::vector<BitmapPtr> memoryFrames(std::size_t count, int width = 64, int height = 48);
  // capturedFrame1.png ... in folder, each of one colour; the list in capture order.
  std::vector<fs::path> writeFrames(const fs::path& folder, std::size_t count, int width = 64,
                                    int height = 48);

  // The preview screen as the capture engine opens it after a memory or disk capture.
  PreviewView& openMemory(std::size_t frames);
  PreviewView& openDisk(std::size_t frames, int width = 64, int height = 48);
  // The preview screen as the library opens it for a sequence folder of the media folder.
  PreviewView& openList(const std::string& folder, std::size_t frames);
  PreviewView* view();
  // The record the capture engine pushes the preview screen with.
  static ScreenData captureData(const FrameList& frames, const std::string& totalTime,
                                const std::string& method);

  void setFps(const std::string& value) { context.settings->setValue("fps", value); }
  void typeName(const std::string& name);
  // Types the name and taps Render.
  void startRender(const std::string& name);
  fs::path media(const std::string& name) const { return context.appDir / name; }
  std::string feedback() { return view()->feedback->text; }
  // The text of the newest toast on the stage, or empty.
  std::string toastText();

  TestContext t;
  FaultyFiles files;
  AppContext context;
  Cam cam;
  Capture capture;
  Preview preview;
  SimpleFlvWriter writer{files, t.workers};
  Render render;
};

}  // namespace kadrel
