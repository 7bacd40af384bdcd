/*
 * Works the capture screen by taps and checks what its menu shows, which settings a recording uses
 * and where the user ends up afterwards. The screen reads the stored settings, and looks for an
 * unfinished capture, when it opens, so a test prepares both before openCaptureView. Taps on the
 * menu change a copy of the settings that belongs to the open screen; the record item hands that
 * copy to the engine and later stops it. The engine's reports come back as menu texts and as the
 * move to the preview. The last test checks the layout of the live picture beside the menu at
 * several window sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "capture/CaptureRig.h"
#include "format/Png.h"

namespace kadrel {
namespace {

// The screen must be open, since the part is looked up in the menu of the current view. The result
// is a reference to the live part, so a test can hold it and watch it change.
Part& menuPart(CaptureRig& rig, const std::string& name) {
  return rig.view->captureMenuUI->getSource().get(name);
}

TEST(CaptureViewTest, MenuShowsTheStoredChoices) {
  CaptureRig rig;
  rig.store({{"resolution", "1080x720"}, {"captureEvery", "1"}, {"timeScale", "minutes"}});
  rig.openCaptureView();
  EXPECT_EQ(rig.itemText("captureResolutionClip"), "720p");
  EXPECT_EQ(rig.itemText("captureFramesClip"), "Every 1 min");
  EXPECT_EQ(rig.itemText("captureDiskClip"), "Disk");
  EXPECT_EQ(rig.itemText("captureRecordClip"), "Record");
  // The icon follows the storage method: look 1 is disk and look 2 is memory.
  EXPECT_EQ(menuPart(rig, "captureModeIcon").look, 1);
  EXPECT_FALSE(menuPart(rig, "captureResumeClip").visible) << "nothing to continue";
}

TEST(CaptureViewTest, IntervalAndResolutionNames) {
  struct Interval {
    const char* every;
    const char* scale;
    const char* text;
  };
  // The number decides between singular and plural, so "01" counts as one but is printed as
  // stored. A unit other than seconds and minutes leaves its place empty, which gives the space at
  // the end of "Every 3 ".
  for (const Interval& c : std::vector<Interval>{{"5", "seconds", "Every 5 secs"},
                                                 {"1", "seconds", "Every 1 sec"},
                                                 {"01", "minutes", "Every 01 min"},
                                                 {"2", "minutes", "Every 2 mins"},
                                                 {"3", "hours", "Every 3 "}}) {
    // An empty record holds just the two values under test, so the text cannot depend on other
    // settings.
    auto settings = *XmlRecord::parse("<kadrel_prefs/>");
    settings.setValue("captureEvery", c.every);
    settings.setValue("timeScale", c.scale);
    EXPECT_EQ(CaptureView::intervalText(settings), c.text);
  }
}

TEST(CaptureViewTest, PanelsSlideOpenAndClosed) {
  CaptureRig rig(480, 800);
  rig.openCaptureView();
  Part& resolutions = menuPart(rig, "captureResOptions");
  Part& methods = menuPart(rig, "captureMethodOptions");
  // Closed, a panel's right edge lies on the right edge of the menu column: x + width =
  // kColumnWidth. Open, its left edge lies there, so x runs from this value up to kColumnWidth.
  const double resolutionsClosed = -resolutions.width + captureMenuClipUI::kColumnWidth;
  const double methodsClosed = -methods.width + captureMenuClipUI::kColumnWidth;
  EXPECT_EQ(resolutions.x, resolutionsClosed);

  ASSERT_TRUE(tap(rig.t.stage, "captureResolutionClip"));
  // At 150 ms the slide is under way, and at 350 ms it has finished. The strict comparisons below
  // would fail if the panel jumped to its end.
  rig.t.loop.advance(150);
  EXPECT_GT(resolutions.x, resolutionsClosed);
  EXPECT_LT(resolutions.x, captureMenuClipUI::kColumnWidth);
  rig.t.loop.advance(200);
  EXPECT_EQ(resolutions.x, captureMenuClipUI::kColumnWidth);

  ASSERT_TRUE(tap(rig.t.stage, "captureResolutionClip"));
  rig.t.loop.advance(350);
  EXPECT_EQ(resolutions.x, resolutionsClosed);
  EXPECT_EQ(rig.view->captureMenuUI->openPanel(), nullptr);

  tap(rig.t.stage, "captureResolutionClip");
  rig.t.loop.advance(350);
  // Opening one panel has to close the other, as both open into the same space beside the column.
  ASSERT_TRUE(tap(rig.t.stage, "captureDiskClip"));
  rig.t.loop.advance(350);
  EXPECT_EQ(resolutions.x, resolutionsClosed);
  EXPECT_EQ(methods.x, captureMenuClipUI::kColumnWidth);

  // Tapping the frames item closes the open panel too, although no panel opens for it here.
  ASSERT_TRUE(tap(rig.t.stage, "captureFramesClip"));
  rig.t.loop.advance(350);
  EXPECT_EQ(methods.x, methodsClosed);
}

TEST(CaptureViewTest, OptionsChangeOnlyThisCapture) {
  CaptureRig rig;
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureDiskClip");
  rig.t.loop.advance(350);
  ASSERT_TRUE(tap(rig.t.stage, "captureMemoryOption"));
  rig.t.loop.advance(350);
  EXPECT_EQ(rig.itemText("captureDiskClip"), "Memory");
  EXPECT_EQ(menuPart(rig, "captureModeIcon").look, 2);
  // Choosing an option closes its panel without a second tap on the item.
  EXPECT_EQ(rig.view->captureMenuUI->openPanel(), nullptr);

  tap(rig.t.stage, "captureResolutionClip");
  rig.t.loop.advance(350);
  ASSERT_TRUE(tap(rig.t.stage, "captureResolutionOneOptions"));
  EXPECT_EQ(rig.itemText("captureResolutionClip"), "240p");
  // The choice lands in the screen's own copy. Writing it to context.settings would change later
  // captures as well, which the checks after the preview rule out.
  EXPECT_EQ(rig.view->_tempSettings->value("resolution"), "360x240");

  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.advance(5000);
  ASSERT_EQ(rig.capture.captureArray.bitmaps.size(), 2u);
  EXPECT_EQ(rig.capture.captureArray.bitmaps[0]->width(), 360);
  EXPECT_EQ(rig.capture.captureArray.bitmaps[0]->height(), 240);
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_EQ(rig.previews[0].captureMethod, "memory");

  EXPECT_EQ(rig.context.settings->value("captureMethod"), "disk");
  EXPECT_EQ(rig.context.settings->value("resolution"), "720x480");
  // The menu has to be built again to show this: a new screen starts from the stored settings and
  // has lost the choices made above.
  rig.t.nav.popToFirst();
  rig.openCaptureView();
  EXPECT_EQ(rig.itemText("captureDiskClip"), "Disk");
  EXPECT_EQ(rig.itemText("captureResolutionClip"), "480p");
}

TEST(CaptureViewTest, RecordingLocksTheSettingItems) {
  CaptureRig rig;
  rig.deliver();
  rig.openCaptureView();
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  // This is the text set at the tap, before a display frame has brought the first elapsed time,
  // which comes in the shorter form "00:00".
  EXPECT_EQ(rig.itemText("captureRecordClip"), "00:00:00");
  EXPECT_EQ(rig.view->captureMenuUI->itemText("captureRecordClip").textColor, 0xFF0000u);
  EXPECT_EQ(menuPart(rig, "recordInsideClip").look, 2);
  for (const char* item : {"captureDiskClip", "captureResolutionClip", "captureFramesClip"}) {
    // tap returns false for an item that takes no input. A change of method or size in mid-capture
    // would not match the frames already stored.
    EXPECT_FALSE(tap(rig.t.stage, item)) << item;
  }
  rig.t.loop.advance(350);
  EXPECT_EQ(rig.view->captureMenuUI->openPanel(), nullptr);
  // While recording, the storage item shows the free space in place of the method's name.
  EXPECT_EQ(rig.itemText("captureDiskClip"), "7168 Mb free");

  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_EQ(rig.previews[0].imagesArray.size(), 1u);
}

TEST(CaptureViewTest, CancelWhileRecordingGoesHomeAndKeepsTheFiles) {
  CaptureRig rig;
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.advance(5000);
  // A stop with stored frames leads to the preview in the other tests. Cancel stops the engine
  // too, but must go home without building that screen.
  ASSERT_TRUE(tap(rig.t.stage, "captureCancelClip"));
  rig.t.loop.runUntilIdle();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_EQ(rig.t.nav.names(), std::vector<std::string>{"StartView"});
  EXPECT_TRUE(rig.previews.empty()) << "the preview screen was built";
  // Cancelling gives up the preview, not the pictures: both frames, from 0 and 5000 ms, stay on
  // disk.
  EXPECT_TRUE(std::filesystem::exists(rig.capture.tempDir / "capturedFrame1.png"));
  EXPECT_TRUE(std::filesystem::exists(rig.capture.tempDir / "capturedFrame2.png"));
}

TEST(CaptureViewTest, BackKeyWhileRecordingIsCancel) {
  CaptureRig rig;
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureRecordClip");
  // The result true says that the screen has dealt with the key itself. The loop has not run since
  // the tap, so the first frame may still be on its way to storage and must arrive all the same.
  EXPECT_TRUE(rig.view->backKeyHandled());
  rig.t.loop.runUntilIdle();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.names(), std::vector<std::string>{"StartView"});
  EXPECT_TRUE(std::filesystem::exists(rig.frame(1, 1)));
}

TEST(CaptureViewTest, TheLastCaptureOfARunThatDidNotEndCanBeContinued) {
  CaptureRig rig;
  rig.deliver();
  {
    // A run killed after two frames.
    Capture killed(rig.context, rig.cam);
    killed.startCaptureHandler(
        rig.settingsWith({{"captureEvery", "2"}, {"resolution", "360x240"}}));
    // The frames fall on 0 and 2000 ms. The engine is then destroyed at the end of the block
    // without a stop, which leaves the capture unfinished.
    rig.t.loop.advance(2000);
  }
  // The offer is made when the screen opens, so the killed run has to be over by now.
  rig.openCaptureView();
  Part& offer = menuPart(rig, "captureResumeClip");
  ASSERT_TRUE(offer.visible);
  EXPECT_EQ(offer.get("itemText").text, "Continue the last capture? tempCaptured_1, 2 frames");
  ASSERT_TRUE(tap(rig.t.stage, "captureResumeClip"));
  rig.t.loop.runUntilIdle();
  EXPECT_FALSE(offer.visible);
  // The resumed capture takes its next frame at once, as a new one would, and counts on from the
  // two it found.
  EXPECT_EQ(rig.itemText("captureFramesClip"), "3 frames captured");
  // The menu shows the resolution from the capture's record, although the stored setting is 480p.
  EXPECT_EQ(rig.itemText("captureResolutionClip"), "240p");
  EXPECT_EQ(rig.view->captureMenuUI->itemText("captureRecordClip").textColor, 0xFF0000u);
  // Frame 4 is due 2000 ms after the resume, and the rest leaves time for display frames. The
  // elapsed time is 2 * 2 s from before plus 2 s now.
  rig.t.loop.advance(2100);
  EXPECT_EQ(rig.itemText("captureRecordClip"), "00:06") << "two frames, one per 2 s, came before";
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.previews.size(), 1u);
  ASSERT_EQ(rig.previews[0].imagesArray.files.size(), 4u);
  EXPECT_EQ(rig.previews[0].imagesArray.files[3], rig.frame(1, 4));
  EXPECT_EQ(png::decode(*rig.files.read(rig.frame(1, 4)))->width(), 360);
}

struct Box {
  double left, top, right, bottom;
};

// The stage area a part covers.
Box onStage(const Part& part) {
  // Two opposite corners are enough as long as parts are turned by quarter turns. The minimum and
  // maximum are needed because, after a turn of 90 degrees, the part's origin is no longer the top
  // left corner on the stage.
  const Point a = part.toStage({0, 0});
  const Point b = part.toStage({part.width, part.height});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

TEST(CaptureViewTest, TheWholeLivePictureShowsBesideTheMenuAtEverySize) {
  CaptureRig rig(480, 800);
  rig.openCaptureView();
  Part& picture = *rig.view->videoPicture;
  EXPECT_EQ(picture.kind, PartKind::VideoSurface);
  EXPECT_EQ(rig.view->camContainer->rotation, 90);
  // Before the first picture arrives the surface has no bitmap, yet it must already have its
  // place, so the sizes below are checked without one.
  EXPECT_EQ(picture.bitmap, nullptr);
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {480, 800}, {600, 800}, {800, 480}, {1080, 1920}, {1280, 1024}, {360, 1200}}) {
    rig.t.stage.resize(width, height);
    // Lets the layout that follows the resize run before positions are read.
    rig.t.loop.runUntilIdle();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const Box shown = onStage(picture);
    const Box menu = onStage(menuPart(rig, "captureMenuColumn"));
    EXPECT_GE(shown.left, -0.5) << size;
    EXPECT_GE(shown.top, -0.5) << size;
    EXPECT_LE(shown.right, width + 0.5) << size;
    EXPECT_LE(shown.bottom, height + 0.5) << size;
    // Two boxes are apart as soon as one lies wholly to one side of the other, so one true
    // comparison is enough. Half a pixel allows for rounding.
    const bool apart = shown.right <= menu.left + 0.5 || menu.right <= shown.left + 0.5 ||
                       shown.bottom <= menu.top + 0.5 || menu.bottom <= shown.top + 0.5;
    EXPECT_TRUE(apart) << size << ": the menu covers the picture";
    // Turned a quarter turn, 3 : 2 upright, and as large as the free area lets it be.
    EXPECT_NEAR((shown.bottom - shown.top) / (shown.right - shown.left), 1.5, 0.01) << size;
    // The free area is the full width below the menu. The picture must fill it in one direction,
    // with 2 pixels of slack: a width of 480 needs a height of 720, so if less is left the height
    // sets the size.
    const double freeHeight = height - menu.bottom;
    EXPECT_TRUE(shown.right - shown.left >= width - 2 || shown.bottom - shown.top >= freeHeight - 2)
        << size;
    EXPECT_NEAR(shown.left, width - shown.right, 1.5) << size << ": centred";
  }

  rig.t.stage.resize(480, 800);
  rig.t.loop.runUntilIdle();
  rig.deliver(0xFF00FF00);
  // 40 ms hold at least one display frame at 30 a second, which brings the delivered picture to
  // the surface.
  rig.t.loop.advance(40);
  ASSERT_NE(picture.bitmap, nullptr);
  // The bitmap has the size of the part before the turn, so its width is compared with the part's
  // own width and not with the upright box on the stage.
  EXPECT_EQ(picture.bitmap->width(), static_cast<int>(picture.width));
  EXPECT_EQ(picture.bitmap->height(), static_cast<int>(picture.height));
  EXPECT_EQ(picture.bitmap->pixel(10, 10), 0xFF00FF00u);
}

}  // namespace
}  // namespace kadrel
