/*
 * Checks what a user can do with an entry from its row in the library list: delete, render, play,
 * upload, share and preview it. A test typically writes videos or frame folders, calls open(), and
 * then works through taps, with choose() opening a row's menu and confirm() answering the question
 * a button may raise. Renders, folder deletes and rescans finish through the event loop, so checks
 * right after confirm() see work in progress, and t.loop.runUntilIdle() must come before checks of
 * the outcome. Outcomes are read from the media folder, the list's data, the rows and the active
 * screen.
 */
#include <fstream>
#include <thread>

#include "library/LibraryFixture.h"
#include "preview/PreviewView.h"
#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

// Adds the taps and checks the tests share. Rows are found by entry name, because the row object
// that shows an entry can change when the list scrolls or is rebuilt.
class LibraryActionsTest : public LibraryFixture {
 protected:
  // Opens the row's menu and taps one of its buttons.
  void choose(const std::string& entry, const std::string& button) {
    // The first tap opens the menu that holds the button, so the order of the taps matters. A
    // failed ASSERT_TRUE leaves this helper but not the test that called it.
    capturedListItemRenderer& panel = *row(entry)._itemRenderer;
    ASSERT_TRUE(tapPart(panel.itemRendererShadow()));
    ASSERT_TRUE(tapPart(panel.get(button)));
  }
  void confirm(const std::string& entry) {
    // Needs a choose() before it with a button that asks a question, delete or render; the same
    // confirm button serves both.
    ASSERT_TRUE(tapPart(row(entry)._itemRenderer->get("listConfirmButton")));
  }
  // The names of the list's entries, in name order.
  std::vector<std::string> listed() {
    std::vector<std::string> names;
    for (const auto& entry : view()->videoList->data()) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
  // The question stands beside the row's thumbnail, which shows at full strength in front.
  void expectThumbnailBesideTheQuestion(videoListSkin& skin) {
    const Part& question = skin._itemRenderer->itemRendererConfirmation();
    const Part& thumbnail = *skin._image;
    // Both edges are converted to stage coordinates, since positions inside different parents
    // cannot be compared directly. The question's left edge must not lie before the thumbnail's
    // right edge.
    EXPECT_GE(question.toStage({0, 0}).x, thumbnail.toStage({thumbnail.width, 0}).x);
    EXPECT_DOUBLE_EQ(thumbnail.alpha, 1);
    EXPECT_EQ(skin.children().back().get(), &thumbnail);
  }
  // The state of a list with no menu or question open. An open question stops scrolling, so a flag
  // left behind would keep the list stuck after the action has ended.
  void expectNoRowSelected() {
    VideoListView& screen = *view();
    EXPECT_TRUE(screen.videoList->scrollingEnabled);
    EXPECT_EQ(screen.videoList->selectedIndex, -1);
    for (const auto& registered : screen.itemRenderersArray) {
      EXPECT_FALSE(registered.renderer->itemRendererSelected().visible);
      EXPECT_DOUBLE_EQ(registered.renderer->itemRendererShadow().alpha, 0);
      EXPECT_DOUBLE_EQ(registered.image->alpha, 1);
    }
  }
};

TEST_F(LibraryActionsTest, DeletingAVideoRemovesItsThreeFilesAndRebuildsTheList) {
  // The flag gives the video its .png and the address gives it its .xml, which together with the
  // .flv make the three files to delete.
  writeVideo("gone", true, "https://watch.example/watch?v=x");
  writeVideo("stays", true);
  open();
  choose("gone.flv", "listDeleteButton");
  Part& question = row("gone.flv")._itemRenderer->itemRendererConfirmation();
  EXPECT_EQ(question.get("confirmText").text, "Confirm delete ?");
  EXPECT_EQ(question.get("confirmSubject").text, "gone.flv");
  expectThumbnailBesideTheQuestion(row("gone.flv"));
  confirm("gone.flv");
  t.loop.runUntilIdle();  // the rescan
  for (const char* name : {"gone.flv", "gone.png", "gone.xml"}) {
    EXPECT_FALSE(t.files.exists(media(name))) << name;
  }
  EXPECT_TRUE(t.files.exists(media("stays.png")));
  EXPECT_EQ(listed(), std::vector<std::string>{"stays.flv"});
  expectNoRowSelected();
  // The row is looked up again because the rebuilt list may show this entry in another row object.
  EXPECT_EQ(row("stays.flv")._itemRenderer->firstLine().text, "STAYS");
}

TEST_F(LibraryActionsTest, AQuestionAboutALongNameShowsItWhole) {
  const std::string name = "a_very_long_name_for_a_summer_evening_over_the_harbour_2027";
  writeVideo(name);
  open();
  choose(name + ".flv", "listDeleteButton");
  const Part& subject = row(name + ".flv")._itemRenderer->get("confirmSubject");
  EXPECT_EQ(subject.text, name + ".flv");
  // The name is too wide at size 16, so the text must have been shrunk, not cut. The 1e-9 below
  // allows for rounding in the measured width.
  EXPECT_LT(subject.fontSize, 16);
  EXPECT_LE(t.stage.measureText(subject.text, subject.fontSize, subject.fontFamily).x,
            subject.width + 1e-9);
}

TEST_F(LibraryActionsTest, DeletingACaptureFolderRemovesItWithItsFrames) {
  writeFrames(media("tmp") / "tempCaptured_2", 4);
  writeFrames(media("tmp") / "tempCaptured_5", 1);
  open();
  choose("tempCaptured_2", "listDeleteButton");
  EXPECT_EQ(row("tempCaptured_2")._itemRenderer->get("confirmText").text, "Confirm delete ?");
  EXPECT_EQ(row("tempCaptured_2")._itemRenderer->get("confirmSubject").text,
            "tempCaptured_2 (4 Images)");
  // Blocks the file work under this one folder until release(), which makes the moment between the
  // confirmation and the finished delete observable.
  scrambled.holdUnder(media("tmp") / "tempCaptured_2");
  scrambled.hold();
  confirm("tempCaptured_2");
  EXPECT_TRUE(t.files.exists(media("tmp") / "tempCaptured_2" / "capturedFrame4.png"))
      << "the loop does not wait for the delete";
  // The rows return to normal at once, while the folder is still on disk.
  expectNoRowSelected();
  scrambled.release();
  t.loop.runUntilIdle();  // the delete, then the rescan
  EXPECT_FALSE(t.files.exists(media("tmp") / "tempCaptured_2"));
  EXPECT_TRUE(t.files.exists(media("tmp") / "tempCaptured_5" / "capturedFrame1.png"));
  EXPECT_EQ(listed(), std::vector<std::string>{"tempCaptured_5"});
  expectNoRowSelected();
  ASSERT_FALSE(scrambled.threads().empty());
  // The loop runs on the test's own thread, so a different id shows that the file work was done
  // elsewhere. The check before it keeps front() from being called on an empty list.
  EXPECT_NE(scrambled.threads().front(), std::this_thread::get_id());
}

// The video goes, its thumbnail cannot: the list shows what the folder holds and nothing is said.
TEST_F(LibraryActionsTest, ADeleteThatFailsHalfWayRescansAndSaysNothing) {
  writeVideo("half", true);
  writeVideo("stays");
  open();
  // Limits the failure to the thumbnail, so the video itself can still be deleted and the action
  // stops between the two files.
  scrambled.holdUnder(media("half.png"));
  scrambled.failWith("Permission denied");
  choose("half.flv", "listDeleteButton");
  confirm("half.flv");
  t.loop.runUntilIdle();
  EXPECT_FALSE(t.files.exists(media("half.flv")));
  // The thumbnail stays behind without its video, and a .png alone makes no entry in the list.
  EXPECT_TRUE(t.files.exists(media("half.png")));
  EXPECT_EQ(listed(), std::vector<std::string>{"stays.flv"});
  EXPECT_EQ(toastText(), "");
  expectNoRowSelected();
}

TEST_F(LibraryActionsTest, DeletingAnEntryThatHasVanishedJustRescans) {
  writeVideo("ghost", true);
  writeVideo("real");
  open();
  // Removed after open(), so the list still shows a row for a file that is gone.
  ASSERT_TRUE(t.files.remove(media("ghost.flv")).ok());
  choose("ghost.flv", "listDeleteButton");
  confirm("ghost.flv");
  t.loop.runUntilIdle();  // the rescan
  // The missing video does not end the delete: its thumbnail is still removed.
  EXPECT_FALSE(t.files.exists(media("ghost.png")));
  EXPECT_EQ(listed(), std::vector<std::string>{"real.flv"});
  expectNoRowSelected();
}

TEST_F(LibraryActionsTest, RenderingACaptureFolderCountsUpInTheRowAndOpensThePlayer) {
  writeFrames(media("tmp") / "tempCaptured_3", 4);
  open();
  choose("tempCaptured_3", "listRenderButton");
  capturedListItemRenderer& panel = *row("tempCaptured_3")._itemRenderer;
  EXPECT_EQ(panel.get("confirmText").text, "Render this now ?");
  confirm("tempCaptured_3");
  Part& progress = panel.itemRendererProgress();
  EXPECT_TRUE(progress.visible);
  EXPECT_EQ(progress.get("lineOne").text, "Rendering sequence");
  // The loop has not run since the confirmation, so the count still stands at its start.
  EXPECT_EQ(progress.get("lineTwo").text, "Frame 0 of 4");
  EXPECT_DOUBLE_EQ(progress.get("itemRenderProgressBar").scaleX, 0);
  // The overlay covers the menu while the row renders.
  EXPECT_FALSE(reachable(t.stage, panel.get("listDeleteButton")));
  EXPECT_TRUE(reachable(t.stage, progress.get("renderCancelButton")));

  // Looks at the line between the loop's other tasks for as long as the render runs.
  std::vector<std::string> seen{progress.get("lineTwo").text};
  // Posts itself again while the render is busy, so it gets a turn between other tasks. It stops
  // once the render ends; otherwise the loop would never become idle. It records a text only when
  // it differs from the last one.
  std::function<void()> look = [&] {
    if (!render.busy()) return;
    if (progress.get("lineTwo").text != seen.back()) seen.push_back(progress.get("lineTwo").text);
    t.loop.post(look);
  };
  t.loop.post(look);
  t.loop.runUntilIdle();
  // Decodes finish in their own time, so two frames may pass between two looks.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "Frame 4 of 4");
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // Index 6 of "Frame 2 of 4" is the digit and " of 4" follows from index 7. Comparing one
    // character works because the counts stay below 10.
    EXPECT_LT(seen[i - 1].substr(6, 1), seen[i].substr(6, 1)) << seen[i];
    EXPECT_EQ(seen[i].substr(7), " of 4");
  }
  ASSERT_EQ(t.nav.activeName(), "PlayerView");
  EXPECT_EQ(t.nav.activeScreen()->data().videoURL, media("tempCaptured_3.flv").string());
  for (const char* name : {"tempCaptured_3.flv", "tempCaptured_3.png", "tempCaptured_3.xml"}) {
    EXPECT_TRUE(t.files.exists(media(name))) << name;
  }
  std::ifstream video(media("tempCaptured_3.flv"), std::ios::binary);
  const FlvSummary summary = FlvReader::summarize(video);
  ASSERT_TRUE(summary.status.ok()) << summary.status.error();
  EXPECT_EQ(summary.frameCount, 4u);
  EXPECT_DOUBLE_EQ(summary.frameRate, 10);
}

// The list reuses its rows while scrolling: the progress stays with the entry that renders,
// never with the row that started it.
TEST_F(LibraryActionsTest, ARowRenderShowsOnTheRowOfItsEntryWhicheverRowTheListReuses) {
  // Twelve folders, walk_a to walk_l, make the list longer than its window, so scrolling has to
  // reuse rows.
  for (char letter = 'a'; letter <= 'l'; ++letter)
    writeFrames(media(std::string("walk_") + letter), 2);
  LibraryList& list = *open().videoList;
  // Taken from the list's own data, so the test does not depend on how the list sorts its entries.
  // The front entry is the one scrolled out of view below.
  const std::string rendering = list.data().front().name;
  choose(rendering, "listRenderButton");
  confirm(rendering);
  videoListSkin& started = row(rendering);
  ASSERT_TRUE(started._itemRenderer->itemRendererProgress().visible);

  list.scrollTo(list.maxScroll());
  // A precondition for the checks that follow: the row object that started the render must now
  // show another entry, or they would prove nothing.
  ASSERT_NE(started._itemData.name, rendering) << "the row was not reused";
  for (videoListSkin* shown : list.rows()) {
    EXPECT_FALSE(shown->_itemRenderer->itemRendererProgress().visible) << shown->_itemData.name;
  }

  list.scrollTo(0);
  // Looked up by name again, since after scrolling back the entry may be shown by a different row
  // object.
  Part& progress = row(rendering)._itemRenderer->itemRendererProgress();
  EXPECT_TRUE(progress.visible);
  EXPECT_EQ(progress.get("lineTwo").text, "Frame 0 of 2");
  ASSERT_TRUE(tapPart(progress.get("renderCancelButton")));
  t.loop.runUntilIdle();
  EXPECT_FALSE(render.busy());
  EXPECT_FALSE(t.files.exists(media(rendering + ".flv")));
}

TEST_F(LibraryActionsTest, ARowRenderWhileAnotherRunsSaysSoAndShowsNoProgress) {
  writeFrames(media("first"), 3);
  writeFrames(media("second"), 2);
  open();
  // Starts the first render directly, without a tap on its row; the entry path is what links it to
  // the row that must show its progress.
  RenderRequest running;
  running.mode = RenderMode::VideoOnList;
  running.name = "first";
  running.frames = writeFrames(media("first"), 3);
  running.entry = media("first");
  // A result that tests false means that the render was accepted. The loop is not run before the
  // second attempt, so this render is still active then.
  ASSERT_FALSE(render.renderFileLapse(running, {}));
  choose("second", "listRenderButton");
  confirm("second");
  EXPECT_EQ(toastText(), "Another render is still running: wait for it to end or cancel it");
  EXPECT_FALSE(row("second")._itemRenderer->itemRendererProgress().visible);
  EXPECT_TRUE(row("first")._itemRenderer->itemRendererProgress().visible)
      << "the running render shows on its entry's row";
  // The running render is cancelled before the loop runs to idle, so the test does not wait for
  // its video.
  render.cancelRenderHandler();
  t.loop.runUntilIdle();
  EXPECT_FALSE(t.files.exists(media("second.flv")));
}

TEST_F(LibraryActionsTest, CancellingTheRowRenderKeepsTheMenuAndLeavesNoVideo) {
  writeFrames(media("long"), 6);
  open();
  choose("long", "listRenderButton");
  confirm("long");
  capturedListItemRenderer& panel = *row("long")._itemRenderer;
  Part& progress = panel.itemRendererProgress();
  ASSERT_TRUE(tapPart(progress.get("renderCancelButton")));
  t.loop.runUntilIdle();
  EXPECT_FALSE(render.busy());
  EXPECT_FALSE(progress.visible);
  // Being invisible is not enough: an overlay that still took touches would block the menu buttons
  // under it.
  EXPECT_FALSE(progress.touchable || progress.childrenTouchable);
  EXPECT_TRUE(panel.itemRendererSelected().visible);
  EXPECT_TRUE(reachable(t.stage, panel.get("listRenderButton")));
  EXPECT_EQ(t.nav.activeName(), "VideoListView");
  EXPECT_FALSE(t.files.exists(media("long.flv")));
}

TEST_F(LibraryActionsTest, AFolderWithAFileThatIsNoPictureEndsTheRenderNamingIt) {
  writeFrames(media("mixed"), 2);
  // A third file among two real frames; the render has to fail on it and name it in the message.
  ASSERT_TRUE(t.files.write(media("mixed") / "notes.txt", "not a picture").ok());
  open();
  choose("mixed", "listRenderButton");
  confirm("mixed");
  t.loop.runUntilIdle();
  EXPECT_FALSE(render.busy());
  EXPECT_NE(toastText().find("notes.txt"), std::string::npos) << toastText();
  EXPECT_FALSE(t.files.exists(media("mixed.flv")));
  // The call returns how many partial files it removed, so 0 means that the failed render had
  // already cleaned up after itself.
  EXPECT_EQ(t.files.removePartials(t.context.appDir), 0) << "a partial video was left";
  capturedListItemRenderer& panel = *row("mixed")._itemRenderer;
  EXPECT_FALSE(panel.itemRendererProgress().visible);
  EXPECT_EQ(t.nav.activeName(), "VideoListView");
}

TEST_F(LibraryActionsTest, MenuActionsOpenTheirScreensWithTheirRecords) {
  writeVideo("plain");
  writeVideo("shared", false, "https://watch.example/watch?v=abc");
  const auto frames = writeFrames(media("seq"), 3);
  open();

  choose("plain.flv", "listPlayButton");
  ASSERT_EQ(t.nav.activeName(), "PlayerView");
  EXPECT_EQ(t.nav.activeScreen()->data().videoURL, media("plain.flv").string());
  t.nav.pop();
  // Lets the rescan on return finish before the next choose() looks for its row.
  t.loop.runUntilIdle();

  choose("plain.flv", "listUploadButton");
  ASSERT_EQ(t.nav.activeName(), "UploadView");
  EXPECT_EQ(t.nav.activeScreen()->data().videoFile, media("plain.flv"));
  t.nav.pop();
  t.loop.runUntilIdle();

  choose("shared.flv", "listShareButton");
  ASSERT_EQ(t.nav.activeName(), "ShareView");
  // Stops the test on a null record, because the next check reads through the pointer.
  ASSERT_NE(t.nav.activeScreen()->data().xmlInfo, nullptr);
  EXPECT_EQ(t.nav.activeScreen()->data().xmlInfo->value("uploadinfo/url"),
            "https://watch.example/watch?v=abc");
  t.nav.pop();
  t.loop.runUntilIdle();

  choose("seq", "listPreviewButton");
  ASSERT_EQ(t.nav.activeName(), "PreviewView");
  const ScreenData& data = t.nav.activeScreen()->data();
  EXPECT_EQ(data.captureMethod, "list");
  EXPECT_EQ(data.filename, "seq");
  EXPECT_EQ(data.imagesArray.files, frames);
  // The screens opened and popped earlier must have left nothing on the stack.
  EXPECT_EQ(t.nav.names(), (std::vector<std::string>{"StartView", "VideoListView", "PreviewView"}));
}

// The folder is listed in a scrambled order; its frames are numbered in their names, and the
// preview, the render and the thumbnail take them by number (capturedFrame2 before
// capturedFrame10).
TEST_F(LibraryActionsTest, ASequenceFolderPlaysAndRendersInCaptureOrder) {
  // Twelve frames bring in two-digit numbers, where text order goes wrong: it puts capturedFrame10
  // before capturedFrame2.
  const auto frames = writeFrames(media("trip"), 12);
  std::vector<fs::path> listing;
  for (const auto& entry : scrambled.list(media("trip"))) listing.push_back(entry.path);
  ASSERT_NE(listing, frames) << "the listing must not already be in capture order";
  open();
  Part& thumbnail = row("trip")._image->get("thumbnailBitmap");
  ASSERT_NE(thumbnail.bitmap, nullptr);
  EXPECT_EQ(thumbnail.bitmap->pixel(0, 0), 0xFF203040u) << "the first frame";

  choose("trip", "listPreviewButton");
  ASSERT_EQ(t.nav.activeName(), "PreviewView");
  EXPECT_EQ(t.nav.activeScreen()->data().imagesArray.files, frames);
  t.nav.pop();
  t.loop.runUntilIdle();

  choose("trip", "listRenderButton");
  confirm("trip");
  t.loop.runUntilIdle();
  ASSERT_EQ(t.nav.activeName(), "PlayerView");
  // FFmpeg's decoder gives back the frames one after the other, as blue, green, red bytes.
  const auto decoded = testing::runCommand(
      "ffmpeg -v error -i " + testing::quoted(media("trip.flv")) + " -f rawvideo -pix_fmt bgr24 -");
  ASSERT_EQ(decoded.exitStatus, 0) << decoded.output;
  // A frame of 32 by 24 pixels with 3 bytes each takes 2304 bytes, so twelve frames make 27648.
  const std::size_t frameBytes = 32 * 24 * 3;
  ASSERT_EQ(decoded.output.size(), 12 * frameBytes);
  for (std::size_t k = 1; k <= 12; ++k) {
    // Frame k is filled with k times 0x203040, cut to 24 bits: frame 1 gives 0x203040, while frame
    // 8 gives 0x1018200 and keeps 0x018200. The twelve colours differ, so a frame out of place is
    // noticed.
    const auto colour = static_cast<std::uint32_t>(k * 0x203040) & 0xFFFFFF;
    const char* pixel = decoded.output.data() + (k - 1) * frameBytes;
    // Puts the blue, green, red bytes back into one number with red on top. The casts keep bytes
    // above 127 from turning negative where char is signed.
    EXPECT_EQ((static_cast<std::uint8_t>(pixel[2]) << 16) |
                  (static_cast<std::uint8_t>(pixel[1]) << 8) | static_cast<std::uint8_t>(pixel[0]),
              colour)
        << "frame " << k;
  }
}

// Rows are reused for other entries as the list scrolls or the window changes its size: the
// open question still deletes the entry it was asked about, and nothing else.
TEST_F(LibraryActionsTest, AnOpenQuestionDeletesTheChosenEntryWhateverTheListDidMeanwhile) {
  for (int i = 0; i < 30; ++i) writeVideo("clip" + std::to_string(i));
  for (const std::string change : {"wheel", "resize"}) {
    SCOPED_TRACE(change);
    // Gives both passes the same window size before the list opens, so the later resize to 1400 is
    // a real change.
    t.stage.resize(480, 800);
    VideoListView& screen = open();
    LibraryList& list = *screen.videoList;
    // Away from the top, so a list that jumped back to the start would fail the offset check
    // below.
    list.scrollTo(126 * 5);
    videoListSkin& skin = *list.rowFor(7);
    // A copy, because the row's own data would change with it if the row were reused for another
    // entry.
    const std::string chosen = skin._itemData.name;
    const std::size_t before = list.data().size();
    ASSERT_TRUE(tapPart(skin._itemRenderer->itemRendererShadow()));
    ASSERT_TRUE(tapPart(skin._itemRenderer->get("listDeleteButton")));
    if (change == "wheel") {
      // Turned right over the open question, where a list that still scrolled would move the row
      // away.
      t.stage.wheel(skin._itemRenderer->get("listConfirmButton").stageCentre(), 400);
      EXPECT_DOUBLE_EQ(list.scrollOffset(), 126 * 5) << "the list stays while a question is open";
    } else {
      t.stage.resize(480, 1400);
    }
    t.loop.runUntilIdle();
    EXPECT_EQ(skin._itemData.name, chosen) << "the row asking goes on showing its entry";
    ASSERT_TRUE(tapPart(skin._itemRenderer->get("listConfirmButton")));
    t.loop.runUntilIdle();
    EXPECT_FALSE(t.files.exists(media(chosen))) << chosen;
    // The count falls by exactly one, and the loop below finds the remaining entries on disk;
    // together they show that no other entry was deleted.
    EXPECT_EQ(list.data().size(), before - 1);
    for (const auto& entry : list.data()) EXPECT_TRUE(t.files.exists(entry.path)) << entry.name;
    // Leaves the list screen so that the next pass opens a new one.
    t.nav.pop();
  }
}

TEST_F(LibraryActionsTest, ComingBackRescansAndShowsEveryRowNormal) {
  writeVideo("first");
  open();
  choose("first.flv", "listPlayButton");
  ASSERT_EQ(t.nav.activeName(), "PlayerView");
  // Written while the player covers the list, so it can appear only if coming back scans the
  // folder again.
  writeVideo("second");
  t.nav.pop();
  t.loop.runUntilIdle();
  ASSERT_EQ(t.nav.activeName(), "VideoListView");
  EXPECT_EQ(listed(), (std::vector<std::string>{"first.flv", "second.flv"}));
  expectNoRowSelected();
}

}  // namespace
}  // namespace kadrel
