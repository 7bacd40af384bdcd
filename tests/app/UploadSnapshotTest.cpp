/*
 * Drives the upload screen through its states and checks a picture of each one. Each test opens
 * the screen through open(), brings it to the state wanted and hands the written picture to
 * expectPicture. What the form starts with comes from the Upload object behind upload(), so its
 * fields are set before the open that should show them, while feedback, mask and button are
 * changed on the view already open.
 */
#include <gtest/gtest.h>

#include "Snapshot.h"
#include "shell/Main.h"
#include "upload/UploadView.h"

namespace kadrel {
namespace {

// The upload screen in the states a user meets it in: the account being typed, the form filled,
// an upload running and the upload done. The controller's reports are made directly; the flow
// itself runs against the gateway in the upload tests.
class UploadSnapshot : public testing::Test {
 protected:
  UploadSnapshot() { app.startToHome(); }

  UploadView& open() {
    ScreenData data;
    data.videoFile = app.context.appDir / "sunset.flv";
    app.nav.push("UploadView", data);
    app.loop.advance(500);
    return *dynamic_cast<UploadView*>(app.nav.activeScreen());
  }
  void type(const std::string& field, const std::string& text) {
    // typeText names no field, so the tap has to come first to give the named one the focus. A
    // failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_TRUE(tap(app.stage, field)) << field;
    app.stage.typeText(text);
  }
  Upload& upload() { return *app.app.main()->uploadClass; }

  SnapshotApp app;
};

TEST_F(UploadSnapshot, LoginState) {
  UploadView& view = open();
  type("userInput", "alice");
  type("passInput", "s3cret");
  ASSERT_TRUE(tap(app.stage, "storeAccountBox"));
  app.stage.setFocus(nullptr);
  view.showFeedback("Checking credentials with YouTube");
  expectPicture(Snapshot::write(app.stage, "UploadView_login"), app.stage);
  EXPECT_TRUE(view.passInput->field().masked);
}

TEST_F(UploadSnapshot, InfoStateEmptyThenFilled) {
  upload().logged = true;
  UploadView& empty = open();
  EXPECT_EQ(empty.state(), "info");
  expectPicture(Snapshot::write(app.stage, "UploadView_info_empty"), app.stage);

  upload().currentTitle = "Sunset over the bay";
  upload().currentTags = "sunset,sea,timelapse";
  upload().currentCat = {"Travel", "Travel and Events"};
  upload().currentDesc = "Two hours of a summer evening\nin forty seconds.";
  // The values were set while the first screen was open, so it is popped and a new one pushed to
  // show them.
  app.nav.pop();
  open();
  expectPicture(Snapshot::write(app.stage, "UploadView_info_filled"), app.stage);
}

TEST_F(UploadSnapshot, UploadRunningAndDone) {
  upload().logged = true;
  upload().currentTitle = "Sunset over the bay";
  upload().currentTags = "sunset,sea,timelapse";
  upload().currentCat = {"Travel", "Travel and Events"};
  upload().currentDesc = "Two hours of a summer evening.";
  UploadView& view = open();
  view.showUploadingMask(true);
  // 3.0 / 7 is 0.428..., which the label gives cut to 42%.
  view.showUploadButton("Uploading ...42%", "Click to cancel", 3.0 / 7);
  view.showFeedback("Uploading to YouTube ...");
  expectPicture(Snapshot::write(app.stage, "UploadView_running"), app.stage);

  view.showUploadingMask(false);
  view.showUploadButton("File Uploaded", "", 1);
  view.showFeedback("Upload complete - Video ID is dQw4w9WgXcQ");
  expectPicture(Snapshot::write(app.stage, "UploadView_done"), app.stage);
}

}  // namespace
}  // namespace kadrel
