#include "library/LibraryFixture.h"

#include "format/Png.h"
#include "preview/PlayerView.h"
#include "preview/PreviewView.h"

namespace kadrel {

LibraryFixture::LibraryFixture()
    : cam(t.context),
      capture(t.context, cam),
      preview(t.context),
      render(t.context, capture, writer),
      library(t.context) {
  t.context.settings = std::make_shared<XmlRecord>(
      *XmlRecord::parse("<kadrel_prefs><fps>10</fps><showTemp>yes</showTemp></kadrel_prefs>"));
  for (const char* name : {"StartView", "UploadView", "ShareView"}) {
    t.nav.registerScreen(
        name, [name](const ScreenData& data) { return std::make_unique<Screen>(name, data); });
  }
  t.nav.registerScreen("VideoListView", [this](const ScreenData& data) {
    return std::make_unique<VideoListView>(t.context, library, render, data);
  });
  t.nav.registerScreen("PreviewView", [this](const ScreenData& data) {
    return std::make_unique<PreviewView>(t.context, preview, render, data);
  });
  t.nav.registerScreen("PlayerView", [this](const ScreenData& data) {
    return std::make_unique<PlayerView>(t.context, data);
  });
  t.nav.push("StartView");
}

LibraryFixture::~LibraryFixture() {
  // Leave the shared writer free for the next test.
  if (render.busy()) {
    render.cancelRenderHandler();
    t.loop.advance(1000);
  }
  t.loop.runUntilIdle();
}

void LibraryFixture::writeVideo(const std::string& name, bool thumbnail, const std::string& url,
                                int width, int height, std::uint32_t colour) {
  ASSERT_TRUE(t.files.write(media(name + ".flv"), "FLV\x01").ok());
  if (thumbnail) {
    ASSERT_TRUE(
        t.files.write(media(name + ".png"), png::encode(Bitmap(width, height, true, colour))).ok());
  }
  if (!url.empty()) {
    XmlRecord descriptor = VideoList::descriptorFor(name + ".flv");
    descriptor.setValue("uploadinfo/url", url);
    ASSERT_TRUE(VideoList::writeDescriptor(t.files, media(name + ".xml"), descriptor).ok());
  }
}

std::vector<fs::path> LibraryFixture::writeFrames(const fs::path& folder, std::size_t count) {
  std::vector<fs::path> paths;
  for (std::size_t k = 1; k <= count; ++k) {
    const auto path = folder / ("capturedFrame" + std::to_string(k) + ".png");
    const auto colour = 0xFF000000u | static_cast<std::uint32_t>(k * 0x203040);
    EXPECT_TRUE(t.files.write(path, png::encode(Bitmap(32, 24, true, colour))).ok());
    paths.push_back(path);
  }
  return paths;
}

VideoListView& LibraryFixture::open() {
  t.nav.push("VideoListView");
  t.loop.runUntilIdle();
  return *view();
}

VideoListView* LibraryFixture::view() {
  return dynamic_cast<VideoListView*>(t.nav.activeScreen());
}

videoListSkin& LibraryFixture::row(const std::string& name) {
  VideoListView* screen = view();
  if (!screen) throw std::logic_error("the library is not the active screen");
  for (videoListSkin* candidate : screen->videoList->rows()) {
    if (candidate->visible && candidate->_itemData.name == name) return *candidate;
  }
  throw std::logic_error("no row shows " + name);
}

bool reachable(Stage& stage, const Part& part) {
  for (const Part* hit = stage.hitTest(part.stageCentre()); hit; hit = hit->parent()) {
    if (hit == &part) return true;
  }
  return false;
}

bool LibraryFixture::tapPart(Part& part) {
  const Point centre = part.stageCentre();
  const bool reached = reachable(t.stage, part);
  t.stage.pointerDown(centre);
  t.stage.pointerUp(centre);
  return reached;
}

void LibraryFixture::drag(double dy) {
  const Point start{t.stage.width() / 2.0, t.stage.height() / 2.0};
  t.stage.pointerDown(start);
  t.stage.pointerMove({start.x, start.y + dy / 2});
  t.stage.pointerMove({start.x, start.y + dy});
  t.stage.pointerUp({start.x, start.y + dy});
}

std::string LibraryFixture::toastText() {
  const auto& toasts = t.stage.overlayLayer().children();
  for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
    if (Part* text = (*it)->find("messageText")) return text->text;
  }
  return {};
}

}  // namespace kadrel
