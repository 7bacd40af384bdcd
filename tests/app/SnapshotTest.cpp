#include <gtest/gtest.h>

#include "FontBook.h"
#include "Snapshot.h"
#include "platform/CameraSwitch.h"
#include "platform/NoCamera.h"
#include "ui/thrownMessage.h"

namespace kadrel {
namespace {

TEST(Snapshot, Splash) {
  SnapshotApp app;
  app.app.launch();
  app.loop.advance(100);
  expectPicture(Snapshot::write(app.stage, "Splash"), app.stage);
}

// Screens reached from the home screen without a data record; screens opened with a record add
// a line with it.
struct ScreenShot {
  const char* name;
  ScreenData data;
  // A part that only the screen itself has, not the stand-in of a screen this build lacks.
  const char* ownPart = nullptr;
};

void PrintTo(const ScreenShot& shot, std::ostream* out) {
  *out << shot.name;
}

class ScreenSnapshot : public testing::TestWithParam<ScreenShot> {};

TEST_P(ScreenSnapshot, PaintsTheScreen) {
  const ScreenShot& shot = GetParam();
  SnapshotApp app;
  app.startToHome();
  ASSERT_EQ(app.nav.activeName(), "StartView");
  if (!app.nav.knows(shot.name)) GTEST_SKIP() << shot.name << " is not registered";
  if (app.nav.activeName() != shot.name) app.nav.push(shot.name, shot.data);
  // Let tweens and posted work settle.
  app.loop.advance(1000);
  ASSERT_EQ(app.nav.activeName(), shot.name);
  if (shot.ownPart) {
    EXPECT_NE(findOnStage(app.stage, shot.ownPart), nullptr) << shot.ownPart;
  }
  expectPicture(Snapshot::write(app.stage, shot.name), app.stage);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSnapshot,
                         testing::Values(ScreenShot{"StartView", {}}, ScreenShot{"FaqView", {}},
                                         ScreenShot{"CaptureView", {}},
                                         ScreenShot{"VideoListView", {}, "videoList"},
                                         ScreenShot{"SettingsView", {}}),
                         [](const testing::TestParamInfo<ScreenShot>& info) {
                           return std::string(info.param.name);
                         });

TEST(Snapshot, EveryOptionPicker) {
  for (const char* item : {"captureModeListItem", "timeScaleListItem", "limitModeListItem",
                           "resolutionListItem", "framesPerSecondListItem", "deleteOnExitListItem",
                           "showTempListItem", "cameraListItem", "YoutubeCategory"}) {
    SnapshotApp app;
    app.startToHome();
    app.nav.push("SettingsView");
    ScreenData data;
    data.itemData = item;
    app.nav.push("SettingsOptionView", data);
    app.loop.advance(1000);
    ASSERT_EQ(app.nav.activeName(), "SettingsOptionView");
    expectPicture(Snapshot::write(app.stage, std::string("SettingsOptionView_") + item), app.stage);
  }
}

// The application on a machine without a camera, as the window builds it: the camera switch
// finds no device.
struct CameralessApp : TestContext {
  CameralessApp() : TestContext(480, 800, &noCamera), app(context) {
    stage.setTextMeasure(FontBook::measurer());
  }

  CameraSwitch noCamera{loop, [](const CameraName&) { return std::make_unique<NoCamera>(); },
                        [] { return std::vector<CameraDevice>(); }};
  KadrelApp app;
};

TEST(Snapshot, TheHomeScreenWithoutACameraSaysHowToChooseOne) {
  CameralessApp app;
  app.app.launch();
  app.loop.advance(KadrelApp::kSplashMinimumMs + 100);
  ASSERT_EQ(app.nav.activeName(), "StartView");
  ASSERT_TRUE(tap(app.stage, "newCaptureButton"));
  app.loop.advance(300);
  EXPECT_EQ(app.nav.activeName(), "StartView");
  expectPicture(Snapshot::write(app.stage, "StartView_NoCamera"), app.stage);
}

TEST(Snapshot, WhatsNewPanelOverTheHomeScreen) {
  SnapshotApp app;
  app.startToHome();
  ASSERT_TRUE(tap(app.stage, "whatsNewButton"));
  app.loop.advance(100);
  expectPicture(Snapshot::write(app.stage, "WhatsNew"), app.stage);
}

TEST(Snapshot, ToastOverTheHomeScreen) {
  SnapshotApp app;
  app.startToHome();
  const QImage before = Snapshot::paint(app.stage);
  thrownMessage::raise("Press BACK one more time to exit", 2000, app.stage);
  app.loop.advance(300);
  const auto path = Snapshot::write(app.stage, "Toast");
  expectPicture(path, app.stage);
  // The panel sits 50 pixels above the bottom, centred: its rows changed, the top did not.
  const QImage after(QString::fromStdString(path.string()));
  const int panelRow = app.stage.height() - 50 - 10;
  EXPECT_NE(after.pixel(app.stage.width() / 2, panelRow),
            before.convertToFormat(QImage::Format_RGB32).pixel(app.stage.width() / 2, panelRow));
}

}  // namespace
}  // namespace kadrel
