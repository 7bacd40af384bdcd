#include "preview/PreviewFixture.h"

#include "format/Png.h"
#include "preview/PlayerView.h"
#include "video/FlvTestFiles.h"

namespace kadrel {

bool FaultyFiles::exists(const fs::path& path) const {
  return hidden.count(path) == 0 && Files::exists(path);
}

Status FaultyFiles::write(const fs::path& path, std::string_view bytes) {
  if (!failingExtension.empty() && path.extension() == failingExtension) {
    return Status::failure("Cannot write " + path.string() + ": No space left on device");
  }
  return Files::write(path, bytes);
}

Status FaultyFiles::rename(const fs::path& from, const fs::path& to) {
  if (!failingExtension.empty() && to.extension() == failingExtension) {
    return Status::failure("Cannot save " + to.string() + ": No space left on device");
  }
  return Files::rename(from, to);
}

Result<std::unique_ptr<OutputFile>> FaultyFiles::createOutput(const fs::path& target) {
  if (!failingExtension.empty() && target.extension() == failingExtension) {
    return testing::FullOutput::make(target, 0);
  }
  return Files::createOutput(target);
}

namespace {

std::shared_ptr<XmlRecord> settingsRecord() {
  return std::make_shared<XmlRecord>(
      *XmlRecord::parse("<kadrel_prefs><fps>30</fps><resolution>720x480</resolution>"
                        "</kadrel_prefs>"));
}

}  // namespace

PreviewFixture::PreviewFixture()
    : context{{t.loop,
               files,
               t.camera,
               t.context.paths,
               Config(),
               t.context.appDir,
               settingsRecord(),
               nullptr,
               {},
               nullptr,
               {},
               &t.workers},
              t.stage,
              t.nav,
              t.device,
              t.links,
              t.context.makeVideoPlayer},
      cam(context),
      capture(context, cam),
      preview(context),
      render(context, capture, writer) {
  for (const char* name : {"StartView", "VideoListView"}) {
    t.nav.registerScreen(
        name, [name](const ScreenData& data) { return std::make_unique<Screen>(name, data); });
  }
  t.nav.registerScreen("PreviewView", [this](const ScreenData& data) {
    return std::make_unique<PreviewView>(context, preview, render, data);
  });
  t.nav.registerScreen("PlayerView", [this](const ScreenData& data) {
    return std::make_unique<PlayerView>(context, data);
  });
  t.nav.push("StartView");
}

PreviewFixture::~PreviewFixture() {
  // Leave the shared writer free for the next test.
  if (render.busy()) {
    render.cancelRenderHandler();
    t.loop.advance(1000);
  }
  t.loop.runUntilIdle();
}

std::uint32_t PreviewFixture::colourOf(std::size_t index) {
  const auto i = static_cast<std::uint32_t>(index);
  return 0xFF000000u | ((i * 53 + 20) & 0xFF) << 16 | ((i * 97 + 40) & 0xFF) << 8 |
         ((200 - i * 31) & 0xFF);
}

std::vector<BitmapPtr> PreviewFixture::memoryFrames(std::size_t count, int width, int height) {
  std::vector<BitmapPtr> frames;
  for (std::size_t i = 0; i < count; ++i) {
    frames.push_back(std::make_shared<Bitmap>(width, height, true, colourOf(i)));
  }
  return frames;
}

std::vector<fs::path> PreviewFixture::writeFrames(const fs::path& folder, std::size_t count,
                                                  int width, int height) {
  std::vector<fs::path> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const auto path = folder / ("capturedFrame" + std::to_string(i + 1) + ".png");
    EXPECT_TRUE(files.write(path, png::encode(Bitmap(width, height, true, colourOf(i)))).ok());
    paths.push_back(path);
  }
  return paths;
}

PreviewView& PreviewFixture::openMemory(std::size_t frames) {
  capture.captureArray = FrameList{{}, memoryFrames(frames)};
  t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:05", "memory"));
  t.loop.runUntilIdle();
  return *view();
}

PreviewView& PreviewFixture::openDisk(std::size_t frames, int width, int height) {
  capture.tempDir = media("tmp") / "tempCaptured_1";
  capture.captureArray = FrameList{writeFrames(capture.tempDir, frames, width, height), {}};
  t.nav.push("PreviewView", captureData(capture.captureArray, "00:01:10", "disk"));
  t.loop.runUntilIdle();
  return *view();
}

PreviewView& PreviewFixture::openList(const std::string& folder, std::size_t frames) {
  t.nav.push("VideoListView");
  ScreenData data;
  data.imagesArray.files = writeFrames(media(folder), frames);
  data.captureMethod = "list";
  data.filename = folder;
  t.nav.push("PreviewView", data);
  t.loop.runUntilIdle();
  return *view();
}

ScreenData PreviewFixture::captureData(const FrameList& frames, const std::string& totalTime,
                                       const std::string& method) {
  ScreenData data;
  data.imagesArray = frames;
  data.totalTime = totalTime;
  data.captureMethod = method;
  return data;
}

PreviewView* PreviewFixture::view() {
  return dynamic_cast<PreviewView*>(t.nav.activeScreen());
}

void PreviewFixture::typeName(const std::string& name) {
  EXPECT_TRUE(tap(t.stage, "filenameInput"));
  t.stage.typeText(name);
  t.stage.keyDown(KEY_ENTER);
}

void PreviewFixture::startRender(const std::string& name) {
  typeName(name);
  EXPECT_TRUE(tap(t.stage, "renderButtonClip"));
}

std::string PreviewFixture::toastText() {
  const auto& toasts = t.stage.overlayLayer().children();
  for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
    if (Part* text = (*it)->find("messageText")) return text->text;
  }
  return {};
}

}  // namespace kadrel
