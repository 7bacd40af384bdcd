#include <cmath>

#include "format/Png.h"
#include "format/Text.h"
#include "library/CaptureListEvent.h"
#include "library/LibraryFixture.h"

namespace kadrel {
namespace {

const char* const kMenuButtons[] = {"listPlayButton",  "listPreviewButton", "listUploadButton",
                                    "listShareButton", "listRenderButton",  "listDeleteButton",
                                    "listCancelButton"};

class VideoListViewTest : public LibraryFixture {
 protected:
  // Some videos and capture folders, more than the screen shows.
  void writeLongLibrary(int videos) {
    for (int i = 0; i < videos; ++i) writeVideo("clip" + std::to_string(i), true);
  }
  Part& menu(videoListSkin& skin) { return skin._itemRenderer->itemRendererSelected(); }
  void expectNormal(VideoListView& screen) {
    EXPECT_TRUE(screen.videoList->scrollingEnabled);
    EXPECT_EQ(screen.videoList->selectedIndex, -1);
    for (const auto& registered : screen.itemRenderersArray) {
      EXPECT_DOUBLE_EQ(registered.renderer->itemRendererShadow().alpha, 0);
      EXPECT_DOUBLE_EQ(registered.image->alpha, 1);
      EXPECT_TRUE(registered.renderer->childrenTouchable);
      EXPECT_FALSE(registered.renderer->itemRendererSelected().visible);
    }
  }
};

TEST_F(VideoListViewTest, AnEmptyMediaFolderShowsNoRowsAndBackGoesHome) {
  VideoListView& screen = open();
  EXPECT_EQ(screen.name(), "VideoListView");
  EXPECT_EQ(screen.title(), "Captured Time Lapses");
  EXPECT_TRUE(screen.videoList->data().empty());
  for (const videoListSkin* skin : screen.videoList->rows()) EXPECT_FALSE(skin->visible);
  EXPECT_TRUE(tap(t.stage, "backButton"));
  t.loop.runUntilIdle();
  EXPECT_EQ(t.nav.names(), std::vector<std::string>{"StartView"});
}

struct RowCase {
  const char* entry;
  std::string title;
  std::string kind;
  std::string size;
  std::uint32_t titleColor;
  LibraryRow::Mode mode;
  bool markedUploaded;
  std::vector<std::string> shown;
};

TEST_F(VideoListViewTest, EachKindOfEntryOffersItsOwnButtons) {
  writeVideo("sunset");
  writeVideo("harbour", false, "https://watch.example/watch?v=abc");
  writeFrames(media("tmp") / "tempCaptured_2", 3);
  writeFrames(media("walk"), 2);
  const std::vector<RowCase> cases = {
      {"sunset.flv",
       "SUNSET",
       "Rendered FLV",
       "0.00 Mb",
       0xE8ECF2,
       LibraryRow::Mode::Video,
       false,
       {"listPlayButton", "listUploadButton", "listDeleteButton", "listCancelButton"}},
      {"harbour.flv",
       "HARBOUR",
       "Rendered FLV",
       "0.00 Mb",
       0xE8ECF2,
       LibraryRow::Mode::Video,
       true,
       {"listPlayButton", "listShareButton", "listDeleteButton", "listCancelButton"}},
      {"tempCaptured_2",
       "TEMPCAPTURED_2",
       "Sequence of Images ( Temp )",
       "3 Images",
       0xFFFF00,
       LibraryRow::Mode::Sequence,
       false,
       {"listPreviewButton", "listRenderButton", "listDeleteButton", "listCancelButton"}},
      {"walk",
       "WALK",
       "Sequence of Images",
       "2 Images",
       0xFF931E,
       LibraryRow::Mode::Sequence,
       false,
       {"listPreviewButton", "listRenderButton", "listDeleteButton", "listCancelButton"}},
  };
  open();
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.entry);
    videoListSkin& skin = row(expected.entry);
    capturedListItemRenderer& panel = *skin._itemRenderer;
    EXPECT_EQ(panel.firstLine().text, expected.title);
    EXPECT_EQ(panel.secLine().text, expected.kind);
    EXPECT_EQ(panel.thirdLine().text, expected.size);
    EXPECT_EQ(panel.firstLine().textColor, expected.titleColor);
    EXPECT_EQ(panel.itemRendererMode(), expected.mode);
    EXPECT_EQ(panel.get("uploadedMark").visible, expected.markedUploaded);
    EXPECT_EQ(panel.get("uploadedMarkText").text, "Uploaded");
    // Before the tap no button can be reached; after it exactly the row's own.
    for (const char* button : kMenuButtons) EXPECT_FALSE(reachable(t.stage, panel.get(button)));
    ASSERT_TRUE(tapPart(panel.itemRendererShadow()));
    for (const char* button : kMenuButtons) {
      const bool offered =
          std::find(expected.shown.begin(), expected.shown.end(), button) != expected.shown.end();
      EXPECT_EQ(reachable(t.stage, panel.get(button)), offered) << button;
      EXPECT_DOUBLE_EQ(panel.get(button).alpha, offered ? 1 : 0) << button;
    }
    ASSERT_TRUE(tapPart(panel.get("listCancelButton")));
  }
}

TEST_F(VideoListViewTest, AnOpenMenuDimsAndFreezesTheOtherRowsUntilCancel) {
  writeLongLibrary(12);
  VideoListView& screen = open();
  LibraryList& list = *screen.videoList;
  ASSERT_GE(screen.itemRenderersArray.size(), 6u);
  videoListSkin& first = *list.rowFor(0);
  videoListSkin& second = *list.rowFor(1);

  ASSERT_TRUE(tapPart(first._itemRenderer->itemRendererShadow()));
  EXPECT_TRUE(menu(first).visible);
  EXPECT_FALSE(list.scrollingEnabled);
  EXPECT_EQ(list.selectedIndex, 0);
  for (const auto& registered : screen.itemRenderersArray) {
    EXPECT_DOUBLE_EQ(registered.renderer->itemRendererShadow().alpha, 0.85);
    EXPECT_DOUBLE_EQ(registered.image->alpha, 0.25);
  }
  // The tapped panel stands in front of its thumbnail; the others behind theirs.
  EXPECT_EQ(first.children().back().get(), first._itemRenderer);
  EXPECT_EQ(second.children().front().get(), second._itemRenderer);

  // Another row neither takes a tap nor opens its menu; a drag does not move the list.
  EXPECT_FALSE(tapPart(second._itemRenderer->itemRendererShadow()));
  EXPECT_FALSE(menu(second).visible);
  drag(-400);
  EXPECT_DOUBLE_EQ(list.scrollOffset(), 0);

  ASSERT_TRUE(tapPart(first._itemRenderer->get("listCancelButton")));
  expectNormal(screen);
  EXPECT_EQ(first.children().front().get(), first._itemRenderer);
  drag(-400);
  EXPECT_DOUBLE_EQ(list.scrollOffset(), 400);
  // Scrolling rebinds the rows: the one now at the top shows the fourth entry and takes taps.
  videoListSkin* top = list.rowFor(3);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->_itemData.name, list.data()[3].name);
  EXPECT_TRUE(tapPart(top->_itemRenderer->itemRendererShadow()));
  EXPECT_TRUE(menu(*top).visible);
}

TEST_F(VideoListViewTest, ALongListMakesRowsForTheScreenOnlyAndRebindsThemWhileScrolling) {
  writeLongLibrary(40);
  VideoListView& screen = open();
  LibraryList& list = *screen.videoList;
  // 710 points of list below the title bar: six rows, a seventh for the one half scrolled in.
  EXPECT_EQ(list.rows().size(), 7u);
  EXPECT_EQ(screen.itemRenderersArray.size(), 7u);
  list.scrollTo(list.maxScroll());
  t.loop.runUntilIdle();
  EXPECT_EQ(list.rows().size(), 7u);
  for (std::size_t i = 34; i < 40; ++i) {
    videoListSkin* skin = list.rowFor(i);
    ASSERT_NE(skin, nullptr) << i;
    EXPECT_EQ(skin->_itemData.name, list.data()[i].name);
    EXPECT_EQ(skin->_itemRenderer->firstLine().text,
              upperCased(list.data()[i].name.substr(0, list.data()[i].name.size() - 4)));
    EXPECT_DOUBLE_EQ(skin->y, i * 126.0);
  }
}

TEST_F(VideoListViewTest, ThumbnailsArriveLetterboxedAndFollowTheirRow) {
  writeVideo("wide", true, {}, 370, 123, 0xFF00FF00);
  writeVideo("tall", true, {}, 100, 246, 0xFFFF0000);
  writeVideo("bare");
  ASSERT_TRUE(t.files.write(media("notes") / "readme.txt", "not a picture").ok());
  t.nav.push("VideoListView");
  EXPECT_TRUE(view()->videoList->data().empty()) << "scanned on the loop";
  t.loop.runUntilIdle();
  Part& wideBitmap = row("wide.flv")._image->get("thumbnailBitmap");

  ASSERT_NE(wideBitmap.bitmap, nullptr);
  EXPECT_EQ(wideBitmap.bitmap->pixel(0, 0), 0xFF00FF00u);
  EXPECT_TRUE(wideBitmap.smoothing);
  EXPECT_DOUBLE_EQ(wideBitmap.width, 185);
  EXPECT_DOUBLE_EQ(wideBitmap.height, 61.5);
  EXPECT_DOUBLE_EQ(wideBitmap.y, (123 - 61.5) / 2);
  Part& tallBitmap = row("tall.flv")._image->get("thumbnailBitmap");
  EXPECT_DOUBLE_EQ(tallBitmap.height, 123);
  EXPECT_DOUBLE_EQ(tallBitmap.width, 50);
  EXPECT_DOUBLE_EQ(tallBitmap.x, (185 - 50) / 2.0);
  for (const char* name : {"bare.flv", "notes"}) {
    Part& image = *row(name)._image;
    EXPECT_EQ(image.get("thumbnailBitmap").bitmap, nullptr) << name;
    EXPECT_TRUE(image.get("thumbnailArtwork").visible) << name;
    EXPECT_EQ(image.get("thumbnailArtwork").looks[0].artwork, "defaultThumbnail");
  }
}

TEST_F(VideoListViewTest, AThumbnailOfAnEntryScrolledAwayNeverShowsOnTheRowsNewEntry) {
  for (int i = 0; i < 20; ++i) {
    writeVideo("v" + std::to_string(i), true, {}, 40, 30, 0xFF000000u | (i + 1) * 0x0A0B0C);
  }
  t.nav.push("VideoListView");
  t.loop.runUntilIdle();
  LibraryList& list = *view()->videoList;
  // Scrolled twice before any decode finished: every row ends with its own entry's picture.
  list.scrollTo(126 * 7);
  list.scrollTo(126 * 13);
  t.loop.runUntilIdle();
  for (std::size_t i = 13; i < 19; ++i) {
    videoListSkin& skin = *list.rowFor(i);
    const int number = std::stoi(skin._itemData.name.substr(1));
    ASSERT_NE(skin._image->get("thumbnailBitmap").bitmap, nullptr) << i;
    EXPECT_EQ(skin._image->get("thumbnailBitmap").bitmap->pixel(0, 0),
              0xFF000000u | (number + 1) * 0x0A0B0C)
        << skin._itemData.name;
  }
}

// A row's lines and picture are read off the loop: a row reused for another entry shows blank
// lines and no picture until its own arrive, never those of the entry it showed before.
TEST_F(VideoListViewTest, ARowReusedWhileScrollingShowsNothingOfItsPreviousEntry) {
  for (int i = 0; i < 20; ++i) writeVideo("v" + std::to_string(i), true);
  VideoListView& screen = open();
  LibraryList& list = *screen.videoList;
  list.scrollTo(126 * 10);
  for (std::size_t i = 10; i < 16; ++i) {
    videoListSkin& skin = *list.rowFor(i);
    EXPECT_EQ(skin._itemRenderer->firstLine().text, "") << i;
    EXPECT_EQ(skin._itemRenderer->thirdLine().text, "") << i;
    EXPECT_EQ(skin._image->get("thumbnailBitmap").bitmap, nullptr) << i;
    EXPECT_FALSE(skin._image->get("thumbnailArtwork").visible) << i;
  }
  t.loop.runUntilIdle();
  for (std::size_t i = 10; i < 16; ++i) {
    videoListSkin& skin = *list.rowFor(i);
    const std::string& name = list.data()[i].name;
    EXPECT_EQ(skin._itemRenderer->firstLine().text, upperCased(name.substr(0, name.size() - 4)));
    EXPECT_EQ(skin._itemRenderer->thirdLine().text, "0.00 Mb");
    EXPECT_NE(skin._image->get("thumbnailBitmap").bitmap, nullptr) << name;
  }
}

TEST_F(VideoListViewTest, AConfirmationAnsweredNoKeepsTheMenuAndDoesNothing) {
  writeVideo("keep", true);
  writeFrames(media("frames"), 2);
  open();
  for (const auto& [entry, button, question] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"keep.flv", "listDeleteButton", "Confirm delete ?"},
           {"frames", "listRenderButton", "Render this now ?"}}) {
    SCOPED_TRACE(entry);
    videoListSkin& skin = row(entry);
    capturedListItemRenderer& panel = *skin._itemRenderer;
    ASSERT_TRUE(tapPart(panel.itemRendererShadow()));
    ASSERT_TRUE(tapPart(panel.get(button)));
    Part& confirmation = panel.itemRendererConfirmation();
    EXPECT_TRUE(confirmation.visible);
    EXPECT_DOUBLE_EQ(confirmation.alpha, 1);
    EXPECT_EQ(confirmation.get("confirmText").text, question);
    // The question replaces the menu.
    EXPECT_FALSE(reachable(t.stage, panel.get("listCancelButton")));
    ASSERT_TRUE(tapPart(confirmation.get("listConfirmCancelButton")));
    // No render started, nothing deleted, and the menu is back as it was.
    EXPECT_FALSE(render.busy());
    EXPECT_FALSE(panel.itemRendererProgress().visible);
    EXPECT_TRUE(t.files.exists(media("keep.flv")));
    t.loop.runUntilIdle();
    ASSERT_EQ(t.nav.activeName(), "VideoListView");
    EXPECT_FALSE(t.files.exists(media("frames.flv")));
    EXPECT_FALSE(confirmation.visible);
    EXPECT_FALSE(confirmation.touchable || confirmation.childrenTouchable);
    EXPECT_TRUE(panel.itemRendererSelected().visible);
    EXPECT_TRUE(reachable(t.stage, panel.get("listCancelButton")));
    EXPECT_EQ(skin.children().back().get(), &panel) << "the menu in front of the thumbnail";
    EXPECT_DOUBLE_EQ(skin._image->alpha, 0.25);
    EXPECT_FALSE(view()->videoList->scrollingEnabled);
    ASSERT_TRUE(tapPart(panel.get("listCancelButton")));
  }
  EXPECT_TRUE(t.files.exists(media("keep.flv")));
  EXPECT_TRUE(t.files.exists(media("keep.png")));
  EXPECT_FALSE(t.files.exists(media("frames.flv")));
}

TEST_F(VideoListViewTest, TheConfirmationCodesReachOnlyTheHandlerOnTheOverlay) {
  writeVideo("keep");
  open();
  capturedListItemRenderer& panel = *row("keep.flv")._itemRenderer;
  std::vector<std::string> onPanel;
  std::vector<std::string> onOverlay;
  panel.addEventListener(CaptureListEvent::LIST_MENU_CLICK, [&](Event& event) {
    onPanel.push_back(static_cast<CaptureListEvent&>(event).code());
  });
  panel.itemRendererConfirmation().addEventListener(
      CaptureListEvent::LIST_MENU_CLICK,
      [&](Event& event) { onOverlay.push_back(static_cast<CaptureListEvent&>(event).code()); });
  ASSERT_TRUE(tapPart(panel.itemRendererShadow()));
  ASSERT_TRUE(tapPart(panel.get("listDeleteButton")));
  ASSERT_TRUE(tapPart(panel.get("listConfirmCancelButton")));
  ASSERT_TRUE(tapPart(panel.get("listCancelButton")));
  EXPECT_EQ(onPanel, (std::vector<std::string>{"itemDelete", "itemCancel"}));
  EXPECT_EQ(onOverlay, std::vector<std::string>{"itemConfirmCancel"});
}

}  // namespace
}  // namespace kadrel
