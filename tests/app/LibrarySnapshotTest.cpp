#include <gtest/gtest.h>

#include "Snapshot.h"
#include "format/Png.h"
#include "library/VideoListView.h"
#include "shell/Main.h"

namespace kadrel {
namespace {

// The library in the states a user meets it in: its three kinds of row, a row with its menu
// open, a question in a row, and a row rendering.
class LibrarySnapshot : public testing::Test {
 protected:
  LibrarySnapshot() {
    app.startToHome();
    app.context.settings->setValue("showTemp", "yes");
    writeVideo("sunset", "");
    writeVideo("harbour", "https://watch.example/watch?v=abc");
    writeFrames(media("trip"), 3);
    writeFrames(media("tmp") / "tempCaptured_2", 12);
    // Newest first: the order of the rows does not hang on the clock's resolution.
    const auto now = fs::file_time_type::clock::now();
    int age = 0;
    for (const char* name : {"trip", "harbour.flv", "sunset.flv"}) {
      fs::last_write_time(media(name), now - std::chrono::minutes(++age));
    }
    app.nav.push("VideoListView");
    app.loop.advance(500);
  }

  fs::path media(const std::string& name) const { return app.context.appDir / name; }
  static Bitmap picture(int width, int height, int seed) {
    auto frame = Bitmap(width, height, true);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        frame.setPixel(x, y,
                       0xFF000000u | ((x * 255 / width + seed * 40) & 0xFF) << 16 |
                           ((y * 255 / height) & 0xFF) << 8 | ((seed * 70) & 0xFF));
      }
    }
    return frame;
  }
  void writeVideo(const std::string& name, const std::string& url) {
    ASSERT_TRUE(app.files.write(media(name + ".flv"), std::string(1 << 20, 'x')).ok());
    ASSERT_TRUE(app.files.write(media(name + ".png"), png::encode(picture(720, 480, 1))).ok());
    XmlRecord descriptor = VideoList::descriptorFor(name + ".flv");
    descriptor.setValue("uploadinfo/url", url);
    ASSERT_TRUE(VideoList::writeDescriptor(app.files, media(name + ".xml"), descriptor).ok());
  }
  void writeFrames(const fs::path& folder, int count) {
    for (int k = 1; k <= count; ++k) {
      const auto path = folder / ("capturedFrame" + std::to_string(k) + ".png");
      ASSERT_TRUE(app.files.write(path, png::encode(picture(160, 120, k + 2))).ok());
    }
  }
  VideoListView& view() { return *dynamic_cast<VideoListView*>(app.nav.activeScreen()); }
  videoListSkin& row(const std::string& name) {
    for (videoListSkin* skin : view().videoList->rows()) {
      if (skin->visible && skin->_itemData.name == name) return *skin;
    }
    throw std::logic_error("no row shows " + name);
  }
  void tapPart(Part& part) {
    app.stage.pointerDown(part.stageCentre());
    app.stage.pointerUp(part.stageCentre());
    app.loop.advance(100);
  }

  SnapshotApp app;
};

TEST_F(LibrarySnapshot, RowsOfEveryKind) {
  ASSERT_EQ(app.nav.activeName(), "VideoListView");
  std::vector<std::string> names;
  for (const auto& entry : view().videoList->data()) names.push_back(entry.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"trip", "harbour.flv", "sunset.flv", "tempCaptured_2"}));
  EXPECT_TRUE(row("harbour.flv")._itemRenderer->get("uploadedMark").visible);
  EXPECT_FALSE(row("sunset.flv")._itemRenderer->get("uploadedMark").visible);
  EXPECT_NE(row("sunset.flv")._image->get("thumbnailBitmap").bitmap, nullptr);
  EXPECT_EQ(row("tempCaptured_2")._itemRenderer->secLine().text, "Sequence of Images ( Temp )");
  Snapshot::writeAndCheck(app.stage, "VideoListView_rows");
}

TEST_F(LibrarySnapshot, ASelectedRowAndItsQuestion) {
  capturedListItemRenderer& panel = *row("harbour.flv")._itemRenderer;
  tapPart(panel.itemRendererShadow());
  ASSERT_TRUE(panel.itemRendererSelected().visible);
  Snapshot::writeAndCheck(app.stage, "VideoListView_selected");
  tapPart(panel.get("listDeleteButton"));
  ASSERT_TRUE(panel.itemRendererConfirmation().visible);
  EXPECT_EQ(panel.get("confirmSubject").text, "harbour.flv");
  Snapshot::writeAndCheck(app.stage, "VideoListView_confirmation");
}

TEST_F(LibrarySnapshot, ARowRendering) {
  capturedListItemRenderer& panel = *row("tempCaptured_2")._itemRenderer;
  tapPart(panel.itemRendererShadow());
  tapPart(panel.get("listRenderButton"));
  Part& progress = panel.itemRendererProgress();
  Part& line = progress.get("lineTwo");
  // Painted once, as soon as a few frames are done.
  bool painted = false;
  std::function<void()> look = [&] {
    if (painted || !app.app.main()->renderClass->busy()) return;
    if (line.text >= "Frame 5 of 12" && line.text.size() == 13) {
      Snapshot::writeAndCheck(app.stage, "VideoListView_rendering");
      painted = true;
      return;
    }
    app.loop.post(look);
  };
  Part& confirm = panel.get("listConfirmButton");
  app.stage.pointerDown(confirm.stageCentre());
  app.stage.pointerUp(confirm.stageCentre());
  ASSERT_TRUE(progress.visible);
  app.loop.post(look);
  app.loop.advance(2000);
  EXPECT_TRUE(painted);
  EXPECT_EQ(app.nav.activeName(), "PlayerView");
}

}  // namespace
}  // namespace kadrel
