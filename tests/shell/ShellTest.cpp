#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/curl/CurlObjectStore.h"
#include "settings/Settings.h"
#include "shell/KadrelApp.h"
#include "shell/Main.h"
#include "shell/StartView.h"
#include "support/CephServer.h"
#include "support/HeldFiles.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"
#include "ui/thrownMessage.h"

namespace kadrel {
namespace {

// A screen that only has a name, to stand in for screens that are not under test.
class NamedScreen : public Screen {
 public:
  NamedScreen(std::string name, const ScreenData& data) : Screen(std::move(name), data) {}
};

class ShellTest : public ::testing::Test {
 protected:
  void launch() {
    app.launch();
    test.loop.advance(4500);
  }
  void replaceScreen(const std::string& name) {
    test.nav.registerScreen(
        name, [name](const ScreenData& data) { return std::make_unique<NamedScreen>(name, data); });
  }
  Part* toast() { return test.stage.overlayLayer().find("thrownMessage"); }
  std::string toastText() {
    Part* text = test.stage.overlayLayer().find("messageText");
    return text ? text->text : std::string();
  }

  TestContext test;
  KadrelApp app{test.context};
};

TEST_F(ShellTest, SplashStaysItsMinimumTimeThenHomeScreenOpens) {
  app.launch();
  test.loop.advance(4499);
  EXPECT_NE(test.stage.overlayLayer().find("splashScreen"), nullptr);
  EXPECT_EQ(app.main(), nullptr);
  test.loop.advance(1);
  EXPECT_EQ(test.stage.overlayLayer().find("splashScreen"), nullptr);
  EXPECT_EQ(test.nav.activeName(), "StartView");
  EXPECT_TRUE(test.device.keepAwake);
  EXPECT_EQ(test.camera.openCalls, 1);
  EXPECT_EQ(test.context.appDir, test.context.paths.storageRoot / "Kadrel");
  EXPECT_EQ(test.context.settings, app.main()->settingsClass->settingsXML);
}

TEST_F(ShellTest, SaysOnceWhenNothingKeepsTheScreenAwake) {
  launch();
  ASSERT_TRUE(test.device.onKeepAwakeUnavailable);
  test.device.onKeepAwakeUnavailable();
  EXPECT_EQ(toastText(), "The screen may go to sleep during a capture");
  test.loop.advance(5000);
  ASSERT_EQ(toast(), nullptr);
  test.device.onKeepAwakeUnavailable();
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(ShellTest, WithoutACameraTheApplicationStaysOpenAndNewCaptureSaysHowToChooseOne) {
  test.camera.supported = false;
  launch();
  EXPECT_EQ(toast(), nullptr) << "nothing to say before a capture is asked for";
  test.loop.advance(60000);
  EXPECT_FALSE(test.device.exitCode.has_value());
  ASSERT_EQ(test.nav.activeName(), "StartView");
  EXPECT_TRUE(tap(test.stage, "newCaptureButton"));
  test.loop.runUntilIdle();
  EXPECT_EQ(test.nav.activeName(), "StartView");
  EXPECT_EQ(toastText(), "No camera found: choose one in Settings, under Camera");
  for (const char* button : {"listButton", "settingsButton", "faqButton"}) {
    SCOPED_TRACE(button);
    test.nav.popToFirst();
    test.loop.runUntilIdle();
    EXPECT_TRUE(tap(test.stage, button));
    test.loop.runUntilIdle();
    EXPECT_NE(test.nav.activeName(), "StartView");
  }
  EXPECT_FALSE(test.device.exitCode.has_value());
}

TEST_F(ShellTest, APictureTheCameraRefusesIsToldOnTheActiveScreen) {
  launch();
  ASSERT_TRUE(test.camera.onWarning);
  test.camera.onWarning("The camera at http://cam/ sent more than 32 MB without a whole picture");
  EXPECT_EQ(toastText(), "The camera at http://cam/ sent more than 32 MB without a whole picture");
}

TEST_F(ShellTest, CameraThatCannotBeOpenedStillReachesHomeWithAMessage) {
  test.camera.openError = "the device is busy";
  launch();
  EXPECT_EQ(test.nav.activeName(), "StartView");
  EXPECT_EQ(toastText(), "The camera could not be opened: the device is busy");
}

TEST_F(ShellTest, CameraThatRefusesAfterStartUpSaysSoOnTheActiveScreen) {
  launch();
  ASSERT_TRUE(test.camera.onFailure);
  test.camera.onFailure("the device is busy");
  EXPECT_EQ(test.nav.activeName(), "StartView");
  EXPECT_EQ(toastText(), "The camera could not be opened: the device is busy");
}

TEST_F(ShellTest, ToastIsVisibleForDelayPlusBothFadesAndIgnoresTouches) {
  launch();
  thrownMessage::raise("Hello", 2000, test.stage);
  Part* container = toast();
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->alpha, 0);
  test.loop.advance(300);
  EXPECT_EQ(container->alpha, 1);
  test.loop.advance(1900);
  EXPECT_EQ(container->alpha, 1) << "fully visible for the whole delay";
  Part& panel = *container->find("messagePanel");
  Part* hit = test.stage.hitTest(panel.stageCentre());
  EXPECT_NE(hit, &panel);
  EXPECT_NE(hit, container->find("messageText"));
  test.loop.advance(100);
  ASSERT_NE(toast(), nullptr);
  EXPECT_LT(toast()->alpha, 1);
  test.loop.advance(300);
  EXPECT_EQ(toast(), nullptr);
}

// The toasts shown over the next ms, in order, sampled every 10 ms; fails when two are up at once.
std::vector<std::string> toastsShownFor(TestContext& test, double ms) {
  std::vector<std::string> shown;
  for (double passed = 0; passed < ms; passed += 10) {
    test.loop.advance(10);
    int up = 0;
    for (const auto& part : test.stage.overlayLayer().children()) {
      if (part->name != "thrownMessage") continue;
      ++up;
      const std::string& text = part->find("messageText")->text;
      if (shown.empty() || shown.back() != text) shown.push_back(text);
    }
    EXPECT_LE(up, 1) << "at " << test.loop.now();
  }
  return shown;
}

TEST_F(ShellTest, AnotherToastWaitsItsTurnAndCutsTheOneOnShowShort) {
  launch();
  const double raised = test.loop.now();
  thrownMessage::raise("The upload failed", 4000, test.stage);
  test.loop.advance(1000);
  thrownMessage::raise("The camera could not be opened: busy", 4000, test.stage);
  // Fully up at about 0.25 s, the first stays 1500 ms from then instead of 4000.
  test.loop.advance(650);
  EXPECT_EQ(toastText(), "The upload failed");
  EXPECT_EQ(toast()->alpha, 1);
  test.loop.advance(400);
  EXPECT_EQ(toastText(), "The camera could not be opened: busy");
  // Nothing waits behind it: the second stays its whole 4000 ms.
  test.loop.advance(raised + 6250 - test.loop.now());
  EXPECT_EQ(toast()->alpha, 1);
  test.loop.advance(400);
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(ShellTest, ToastsShowOneAtATimeEachTextOnceAndAtMostThreeWait) {
  launch();
  thrownMessage::raise("A", 4000, test.stage);
  test.loop.advance(100);
  thrownMessage::raise("A", 4000, test.stage);
  for (const char* waiting : {"B", "C", "B", "D", "A", "E"}) {
    thrownMessage::raise(waiting, 4000, test.stage);
  }
  // B, C and D waited; E came fourth and dropped B, the oldest waiting.
  EXPECT_EQ(toastsShownFor(test, 20000), (std::vector<std::string>{"A", "C", "D", "E"}));
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(ShellTest, TheSameTextAgainKeepsTheToastUpForTheNewDelay) {
  launch();
  const double raised = test.loop.now();
  thrownMessage::raise("Saved", 4000, test.stage);
  test.loop.advance(3000);
  thrownMessage::raise("Saved", 4000, test.stage);
  test.loop.advance(raised + 6900 - test.loop.now());
  EXPECT_EQ(toast()->alpha, 1) << "up until 4000 ms after the second raise";
  EXPECT_EQ(toastsShownFor(test, 1000), std::vector<std::string>{"Saved"});
  EXPECT_EQ(toast(), nullptr);
}

TEST_F(ShellTest, ToastPanelFitsItsTextAndFollowsResizes) {
  launch();
  const std::string message(120, 'w');
  thrownMessage::raise(message, 1000, test.stage);
  Part& panel = *toast()->find("messagePanel");
  Part& text = *toast()->find("messageText");
  EXPECT_EQ(panel.width, text.width + 60);
  EXPECT_EQ(panel.height, text.height + 10);
  EXPECT_EQ(text.x, 30);
  EXPECT_EQ(text.y, 5);
  EXPECT_FALSE(text.wrap);
  EXPECT_EQ(panel.cornerRadius, 2.5) << "corners of a 5 x 5 ellipse";
  test.stage.resize(700, 1000);
  const Point topLeft = panel.toStage({0, 0});
  EXPECT_DOUBLE_EQ(topLeft.x + panel.width / 2, 350);
  EXPECT_DOUBLE_EQ(topLeft.y + panel.height, 1000 - 50);
}

TEST_F(ShellTest, BackOnHomeArmsTheExitForTwoSeconds) {
  launch();
  EXPECT_TRUE(test.device.press(DeviceKey::Back));
  EXPECT_EQ(toastText(), "Press Esc one more time to exit");
  EXPECT_TRUE(app.main()->confirmExit);
  EXPECT_EQ(test.nav.activeName(), "StartView");
  test.loop.advance(2000);
  EXPECT_FALSE(app.main()->confirmExit);
  test.device.press(DeviceKey::Back);
  EXPECT_FALSE(test.device.exitCode.has_value());
  test.loop.advance(1999);
  test.device.press(DeviceKey::Back);
  EXPECT_EQ(test.device.exitCode, 0);
}

TEST_F(ShellTest, TheExitPromptReplacesTheToastOnShowAtOnceAndStaysItsWholeWindow) {
  launch();
  thrownMessage::raise("The upload failed", 4000, test.stage);
  test.loop.advance(1000);
  thrownMessage::raise("The camera could not be opened: busy", 4000, test.stage);
  const double pressed = test.loop.now();
  EXPECT_TRUE(test.device.press(DeviceKey::Back));
  test.loop.advance(1000.0 / 30);
  EXPECT_EQ(toastText(), "Press Esc one more time to exit") << "within one display frame";
  EXPECT_EQ(toast()->alpha, 1);
  // A message waiting does not cut the prompt short: it is up as long as the window is open.
  test.loop.advance(pressed + 1999 - test.loop.now());
  EXPECT_EQ(toastText(), "Press Esc one more time to exit");
  EXPECT_EQ(toast()->alpha, 1);
  test.device.press(DeviceKey::Back);
  EXPECT_EQ(test.device.exitCode, 0);
  // The waiting message still has its turn.
  test.loop.advance(600);
  EXPECT_EQ(toastText(), "The camera could not be opened: busy");
}

TEST_F(ShellTest, MenuKeyTogglesFullScreenAndEveryKeyIsSuppressed) {
  launch();
  EXPECT_TRUE(test.device.press(DeviceKey::Menu));
  EXPECT_TRUE(test.device.isFullScreen);
  test.device.press(DeviceKey::Menu);
  EXPECT_FALSE(test.device.isFullScreen);
  EXPECT_TRUE(test.device.press(DeviceKey::Home));
  EXPECT_TRUE(test.device.press(DeviceKey::Search));
  EXPECT_EQ(test.nav.activeName(), "StartView");
}

TEST_F(ShellTest, ActivationSetsTheFrameRate) {
  launch();
  test.device.onDeactivate();
  EXPECT_EQ(test.stage.frameRate(), 4);
  test.device.onActivate();
  EXPECT_EQ(test.stage.frameRate(), 30);
}

struct RouteCase {
  std::vector<std::string> pushed;
  std::string captureMethod;
  std::vector<std::string> expected;
};

TEST_F(ShellTest, BackKeyRoutesByTheActiveScreen) {
  launch();
  for (const char* name :
       {"CaptureView", "PreviewView", "PlayerView", "VideoListView", "SettingsView",
        "SettingsOptionView", "UploadView", "ShareView", "FaqView"}) {
    replaceScreen(name);
  }
  const std::vector<RouteCase> cases = {
      {{"CaptureView"}, "", {"StartView"}},
      {{"CaptureView", "PreviewView"}, "disk", {"StartView"}},
      {{"VideoListView", "PreviewView"}, "list", {"StartView", "VideoListView"}},
      {{"VideoListView", "PlayerView"}, "", {"StartView", "VideoListView"}},
      {{"VideoListView"}, "", {"StartView"}},
      {{"SettingsView"}, "", {"StartView"}},
      {{"SettingsView", "SettingsOptionView"}, "", {"StartView", "SettingsView"}},
      {{"VideoListView", "UploadView"}, "", {"StartView", "VideoListView"}},
      {{"VideoListView", "UploadView", "ShareView"}, "", {"StartView"}},
      {{"FaqView"}, "", {"StartView"}},
  };
  for (const auto& route : cases) {
    for (const auto& name : route.pushed) {
      ScreenData data;
      data.captureMethod = route.captureMethod;
      test.nav.push(name, data);
    }
    test.device.press(DeviceKey::Back);
    EXPECT_EQ(test.nav.names(), route.expected) << route.pushed.back();
    test.nav.popToFirst();
  }
  EXPECT_FALSE(test.device.exitCode.has_value());
}

TEST_F(ShellTest, BackWhileRecordingEndsOnTheHomeScreenAndKeepsTheFrames) {
  test.camera.deliver(Bitmap(64, 48, true, 0xFF336699));
  launch();
  ASSERT_TRUE(tap(test.stage, "newCaptureButton"));
  ASSERT_EQ(test.nav.activeName(), "CaptureView");
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.advance(200);
  Capture& capture = *app.main()->captureClass;
  ASSERT_TRUE(capture.running());
  const auto frame = capture.tempDir / "capturedFrame1.png";
  ASSERT_TRUE(test.files.exists(frame));

  test.device.press(DeviceKey::Back);
  test.loop.runUntilIdle();
  EXPECT_FALSE(capture.running());
  EXPECT_EQ(test.nav.names(), std::vector<std::string>{"StartView"}) << "no preview left behind";
  EXPECT_TRUE(test.files.exists(frame));
}

// The settings file as the app writes it, with the setting mirror.
void writeMirrorSetting(TestContext& test, const std::string& address) {
  std::string settings = Settings::defaultText();
  const std::string empty = "<mirror></mirror>";
  settings.replace(settings.find(empty), empty.size(), "<mirror>" + address + "</mirror>");
  ASSERT_TRUE(test.files.write(test.context.paths.privateDir / "settings.xml", settings).ok());
}

TEST_F(ShellTest, TheSettingMirrorCopiesEachFrameOfACaptureToItsStore) {
  Result<CephServer*> server = CephServer::shared();
  ASSERT_TRUE(server) << server.error();
  const ScopedEnvironment access("AWS_ACCESS_KEY_ID", (*server)->credentials().accessKey);
  const ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", (*server)->credentials().secretKey);
  const std::string prefix = "app/" + test.dir.path().filename().string();
  writeMirrorSetting(test, (*server)->addressText(prefix));
  test.camera.deliver(Bitmap(64, 48, true, 0xFF336699));
  launch();
  EXPECT_EQ(toast(), nullptr) << toastText();
  ASSERT_TRUE(tap(test.stage, "newCaptureButton"));
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.advance(5200);
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.runUntilIdle();
  const auto folder = app.main()->captureClass->tempDir;
  ASSERT_TRUE(test.files.exists(folder / "capturedFrame2.png"));

  CurlObjectStore store((*server)->address(prefix), (*server)->credentials());
  for (const std::string name : {"capturedFrame1.png", "capturedFrame2.png"}) {
    EXPECT_TRUE(readObject(store, "tempCaptured_1/" + name).value_or("missing") ==
                test.files.read(folder / name).value_or("on disk"))
        << name;
  }
  EXPECT_EQ(readObject(store, "tempCaptured_1.xml").value_or("missing"),
            test.files.read(folder.parent_path() / "tempCaptured_1.xml").value_or("on disk"));
  EXPECT_EQ(app.main()->mirrorClass->waiting(), 0u);
}

TEST_F(ShellTest, ASavedMirrorServesTheNextCaptureWhileTheOneUnderWayKeepsItsOwn) {
  Result<CephServer*> server = CephServer::shared();
  ASSERT_TRUE(server) << server.error();
  const ScopedEnvironment access("AWS_ACCESS_KEY_ID", (*server)->credentials().accessKey);
  const ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", (*server)->credentials().secretKey);
  const std::string before = "app/" + test.dir.path().filename().string() + "/before";
  const std::string after = "app/" + test.dir.path().filename().string() + "/after";
  writeMirrorSetting(test, (*server)->addressText(before));
  test.camera.deliver(Bitmap(64, 48, true, 0xFF336699));
  launch();
  const auto captureTwoFrames = [this] {
    ASSERT_TRUE(tap(test.stage, "newCaptureButton"));
    ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
    test.loop.advance(5200);
    ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
    test.loop.runUntilIdle();
    test.nav.popToFirst();
    test.loop.runUntilIdle();
  };
  ASSERT_TRUE(tap(test.stage, "newCaptureButton"));
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.advance(200);
  Settings& settings = *app.main()->settingsClass;
  XmlRecord changed = *settings.settingsXML;
  changed.setValue("mirror", (*server)->addressText(after));
  ASSERT_TRUE(settings.saveSettings(changed.toString()).ok());
  test.loop.advance(5000);
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.runUntilIdle();
  test.nav.popToFirst();
  test.loop.runUntilIdle();
  captureTwoFrames();
  EXPECT_EQ(toast(), nullptr) << toastText();

  CurlObjectStore first((*server)->address(before), (*server)->credentials());
  CurlObjectStore second((*server)->address(after), (*server)->credentials());
  const auto keys = [](ObjectStore& store) {
    std::vector<std::string> names;
    for (const ObjectInfo& info : store.list("").value_or(std::vector<ObjectInfo>{}))
      names.push_back(info.key);
    return names;
  };
  const std::vector<std::string> one = {"tempCaptured_1.xml", "tempCaptured_1/capturedFrame1.png",
                                        "tempCaptured_1/capturedFrame2.png"};
  const std::vector<std::string> two = {"tempCaptured_2.xml", "tempCaptured_2/capturedFrame1.png",
                                        "tempCaptured_2/capturedFrame2.png"};
  EXPECT_EQ(keys(first), one) << "the capture under way kept its mirror";
  EXPECT_EQ(keys(second), two) << "the next capture went to the saved one";
  const auto tmp = test.context.appDir / "tmp";
  EXPECT_EQ(readObject(first, "tempCaptured_1.xml").value_or("missing"),
            test.files.read(tmp / "tempCaptured_1.xml").value_or("on disk"))
      << "the closing record reached the former mirror";
  EXPECT_EQ(readObject(second, "tempCaptured_2/capturedFrame2.png").value_or("missing"),
            test.files.read(tmp / "tempCaptured_2" / "capturedFrame2.png").value_or("on disk"));
}

TEST_F(ShellTest, AMirrorSettingThatCannotBeUsedIsToldAtStartUp) {
  const ScopedEnvironment access("AWS_ACCESS_KEY_ID", "KEY");
  const ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", "SECRET");
  writeMirrorSetting(test, "s3://x/frames?endpoint=http://127.0.0.1:9");
  launch();
  EXPECT_EQ(toastText(),
            "Frames are not mirrored: The object store address has a bucket \"x\" that is not 3 "
            "to 63 lower-case letters, digits, dots and hyphens (s3://BUCKET/PREFIX?endpoint="
            "http://HOST:PORT)");
  EXPECT_EQ(app.main()->mirrorClass, nullptr);
}

TEST_F(ShellTest, ASavedMirrorWithoutKeysIsToldOnceAndNothingIsMirrored) {
  const ScopedEnvironment access("AWS_ACCESS_KEY_ID", std::nullopt);
  const ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", std::nullopt);
  const ScopedEnvironment file("AWS_SHARED_CREDENTIALS_FILE", std::nullopt);
  launch();
  Settings& settings = *app.main()->settingsClass;
  XmlRecord changed = *settings.settingsXML;
  changed.setValue("mirror", "s3://kadrel-frames/garden?endpoint=http://127.0.0.1:9");
  ASSERT_TRUE(settings.saveSettings(changed.toString()).ok());
  EXPECT_EQ(toastText(),
            "Frames are not mirrored: No object store credentials: set AWS_ACCESS_KEY_ID and "
            "AWS_SECRET_ACCESS_KEY, or AWS_SHARED_CREDENTIALS_FILE to a credentials file with a "
            "[default] profile");
  EXPECT_EQ(app.main()->mirrorClass, nullptr);
  test.loop.advance(5000);
  changed.setValue("fps", "10");
  ASSERT_TRUE(settings.saveSettings(changed.toString()).ok());
  EXPECT_EQ(toast(), nullptr) << "an unchanged mirror is not told again: " << toastText();
  test.loop.runUntilIdle();
}

TEST_F(ShellTest, BackOnThePickerDropsTheWorkingCopyAndOnUploadTheForm) {
  launch();
  replaceScreen("SettingsOptionView");
  replaceScreen("UploadView");
  Main& main = *app.main();
  main.settingsClass->tmpSettingsXML =
      std::make_shared<XmlRecord>(*main.settingsClass->settingsXML);
  test.nav.push("SettingsOptionView");
  test.device.press(DeviceKey::Back);
  EXPECT_EQ(main.settingsClass->tmpSettingsXML, nullptr);

  main.uploadClass->currentCat = {"Games", "Gaming"};
  main.uploadClass->currentTitle = "Sunset";
  main.uploadClass->uploading = true;
  test.nav.push("UploadView");
  test.device.press(DeviceKey::Back);
  EXPECT_TRUE(main.uploadClass->currentCat.empty());
  EXPECT_TRUE(main.uploadClass->currentTitle.empty());
  EXPECT_FALSE(main.uploadClass->uploading);
}

TEST_F(ShellTest, StartUpRemovesThePartialFilesAKilledRunLeftInTheMediaFolder) {
  const auto media = test.context.paths.storageRoot / "Kadrel";
  const std::filesystem::path partials[] = {
      Files::partialPathOf(media / "sunset.flv"),
      Files::partialPathOf(media / "tmp" / "tempCaptured_1" / "capturedFrame3.png"),
      Files::partialPathOf(media / "trip" / "capturedFrame1.png"),
  };
  const std::filesystem::path kept[] = {
      media / "sunset.png",
      media / "tmp" / "tempCaptured_1" / "capturedFrame2.png",
      media / "trip" / "capturedFrame1.png",
      Files::partialPathOf(test.context.paths.privateDir / "notes.txt"),
  };
  for (const auto& path : partials) ASSERT_TRUE(test.files.write(path, "cut off").ok());
  for (const auto& path : kept) ASSERT_TRUE(test.files.write(path, "whole").ok());
  launch();
  for (const auto& path : partials) EXPECT_FALSE(test.files.exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(test.files.exists(path)) << path;
}

TEST_F(ShellTest, ExitDeletesTheTemporaryFolderOnlyWhenAsked) {
  for (const std::string deleteExit : {"yes", "no"}) {
    TestContext local;
    KadrelApp localApp(local.context);
    localApp.launch();
    local.loop.advance(4500);
    Settings& settings = *localApp.main()->settingsClass;
    auto changed = *settings.settingsXML;
    changed.setValue("deleteExit", deleteExit);
    EXPECT_TRUE(settings.saveSettings(changed.toString()).ok());
    const auto frame = local.context.appDir / "tmp" / "tempCaptured_1" / "capturedFrame1.png";
    const auto video = local.context.appDir / "clip.flv";
    ASSERT_TRUE(local.files.write(frame, "png").ok());
    ASSERT_TRUE(local.files.write(video, "flv").ok());
    local.device.onExiting();
    local.loop.runUntilIdle();
    EXPECT_EQ(local.device.exitCode, 0);
    EXPECT_EQ(local.files.exists(local.context.appDir / "tmp"), deleteExit == "no") << deleteExit;
    EXPECT_TRUE(local.files.exists(video));
  }
}

TEST_F(ShellTest, ExitDeletesTheTemporaryFolderOnAWorkerAndEndsOnceItIsDone) {
  struct Case {
    std::string failure;
    bool gone;
  };
  for (const Case& c : {Case{"", true}, Case{"Permission denied", false}}) {
    HeldFiles<> files;
    TestContext local(480, 800, nullptr, &files);
    KadrelApp localApp(local.context);
    localApp.launch();
    local.loop.advance(4500);
    Settings& settings = *localApp.main()->settingsClass;
    auto changed = *settings.settingsXML;
    changed.setValue("deleteExit", "yes");
    EXPECT_TRUE(settings.saveSettings(changed.toString()).ok());
    local.loop.runUntilIdle();
    const auto tmp = local.context.paths.mediaFolder() / "tmp";
    const auto frame = tmp / "tempCaptured_1" / "capturedFrame1.png";
    ASSERT_TRUE(files.write(frame, "png").ok());
    files.holdUnder(tmp);
    files.failWith(c.failure);
    files.hold();

    local.device.onExiting();
    EXPECT_TRUE(files.exists(frame)) << "the loop does not wait for the delete";
    EXPECT_FALSE(local.device.exitCode.has_value()) << "the process waits for it";
    files.release();
    local.loop.runUntilIdle();
    EXPECT_EQ(local.device.exitCode, 0) << c.failure;
    EXPECT_EQ(files.exists(tmp), !c.gone) << c.failure;
    EXPECT_EQ(files.exists(frame), !c.gone) << c.failure;
    const auto threads = files.threads();
    ASSERT_FALSE(threads.empty());
    EXPECT_NE(threads.front(), std::this_thread::get_id());
  }
}

TEST_F(ShellTest, ExitingStopsTheCaptureKeepingItsFramesThenEnds) {
  test.camera.deliver(Bitmap(64, 48, true, 0xFF336699));
  launch();
  ASSERT_TRUE(tap(test.stage, "newCaptureButton"));
  ASSERT_TRUE(tap(test.stage, "captureRecordClip"));
  test.loop.advance(200);
  Capture& capture = *app.main()->captureClass;
  ASSERT_TRUE(capture.running());
  const auto folder = capture.tempDir;

  test.device.onExiting();
  test.loop.runUntilIdle();
  EXPECT_EQ(test.device.exitCode, 0);
  EXPECT_FALSE(capture.running());
  EXPECT_TRUE(test.files.exists(folder / "capturedFrame1.png"));
  const auto record = test.files.read(folder.parent_path() / "tempCaptured_1.xml");
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_NE(record->find("<ended>yes</ended>"), std::string::npos) << *record;
}

TEST_F(ShellTest, ExitingCancelsTheRenderAndLeavesNoUnfinishedVideo) {
  launch();
  const auto frames = test.context.appDir / "trip";
  std::vector<std::filesystem::path> paths;
  for (int i = 1; i <= 20; ++i) {
    paths.push_back(frames / ("capturedFrame" + std::to_string(i) + ".png"));
    ASSERT_TRUE(test.files.write(paths.back(), png::encode(Bitmap(64, 48, true, 0xFF00FF00))).ok());
  }
  Render& render = *app.main()->renderClass;
  RenderRequest request;
  request.mode = RenderMode::VideoOnList;
  request.name = "trip";
  request.frames = paths;
  request.entry = frames;
  ASSERT_FALSE(render.renderFileLapse(request, {}));
  ASSERT_TRUE(render.busy());

  test.device.onExiting();
  test.loop.runUntilIdle();
  EXPECT_EQ(test.device.exitCode, 0);
  EXPECT_FALSE(render.busy());
  EXPECT_FALSE(test.files.exists(test.context.appDir / "trip.flv"));
  EXPECT_EQ(test.files.removePartials(test.context.appDir), 0);
}

// One application on a context of its own, for rules that each need a fresh start.
struct ShellRun {
  TestContext test;
  KadrelApp app{test.context};

  void launchToHome() {
    app.launch();
    test.loop.advance(4500);
  }
  // How opaque the toast with that text is now; -1 when there is none.
  double toastAlpha(const std::string& text) {
    for (const auto& layer : test.stage.overlayLayer().children()) {
      const Part* message = layer->find("messageText");
      if (message && message->text == text) return layer->alpha;
    }
    return -1;
  }
};

TEST(ShellTiming, EachRuleTakesItsTimeToTheMillisecond) {
  const struct {
    const char* rule;
    std::function<void(ShellRun&)> begin;  // the moment the time counts from
    std::function<bool(ShellRun&)> done;   // holds at the time, not a millisecond before
    double ms;
  } rules[] = {
      {"the splash stays up", [](ShellRun& r) { r.app.launch(); },
       [](ShellRun& r) { return r.test.nav.activeName() == "StartView"; }, 4500},
      {"a back press on the home screen arms the exit",
       [](ShellRun& r) {
         r.launchToHome();
         r.test.device.press(DeviceKey::Back);
       },
       [](ShellRun& r) { return !r.app.main()->confirmExit; }, 2000},
  };
  for (const auto& rule : rules) {
    SCOPED_TRACE(rule.rule);
    ShellRun run;
    rule.begin(run);
    run.test.loop.advance(rule.ms - 1);
    EXPECT_FALSE(rule.done(run));
    run.test.loop.advance(1);
    EXPECT_TRUE(rule.done(run));
  }
}

TEST(ShellTiming, EachToastStaysFullyVisibleForItsTime) {
  const struct {
    const char* what;
    std::function<std::string(ShellRun&)> raise;  // raises the toast, gives its text
    double ms;
  } toasts[] = {
      {"exit armed",
       [](ShellRun& r) {
         r.launchToHome();
         r.test.device.press(DeviceKey::Back);
         return std::string("Press Esc one more time to exit");
       },
       2000},
      {"no camera for a capture",
       [](ShellRun& r) {
         r.test.camera.supported = false;
         r.launchToHome();
         EXPECT_TRUE(tap(r.test.stage, "newCaptureButton"));
         return std::string("No camera found: choose one in Settings, under Camera");
       },
       4000},
      {"camera not opened",
       [](ShellRun& r) {
         r.test.camera.openError = "the device is busy";
         r.launchToHome();
         return std::string("The camera could not be opened: the device is busy");
       },
       4000},
      {"settings not read",
       [](ShellRun& r) {
         const auto file = r.test.context.paths.privateDir / "settings.xml";
         std::filesystem::create_directories(file);
         r.launchToHome();
         return "Settings could not be read: " + file.string() + " is a folder; using the defaults";
       },
       4000},
      {"configuration not read",
       [](ShellRun& r) {
         const auto file = r.test.context.paths.privateDir / "kadrel.conf";
         std::filesystem::create_directories(file);
         r.test.context.config = Config::load(r.test.files, r.test.context.paths);
         r.launchToHome();
         return "kadrel.conf was not read: " + file.string() + " is a folder";
       },
       4000},
  };
  constexpr double kFrameMs = 1000.0 / 30;
  for (const auto& toast : toasts) {
    SCOPED_TRACE(toast.what);
    ShellRun run;
    const std::string text = toast.raise(run);
    ASSERT_GE(run.toastAlpha(text), 0) << "no toast reads " << text;
    double fullFrom = -1;
    double fullUntil = -1;
    const TaskId sampler = run.test.loop.onFrame([&] {
      const double alpha = run.toastAlpha(text);
      if (alpha == 1 && fullFrom < 0) fullFrom = run.test.loop.now();
      if (fullFrom >= 0 && fullUntil < 0 && alpha < 1) fullUntil = run.test.loop.now();
    });
    run.test.loop.advance(toast.ms + 2000);
    run.test.loop.cancel(sampler);
    ASSERT_GE(fullFrom, 0);
    ASSERT_GE(fullUntil, 0);
    // Sampled on display frames: each end may be one frame late.
    EXPECT_NEAR(fullUntil - fullFrom, toast.ms, 2 * kFrameMs);
    EXPECT_EQ(run.toastAlpha(text), -1) << "gone after its fades";
  }
}

TEST(ShellLifetime, NothingReachesTheApplicationAfterItIsGone) {
  TestContext test;
  {
    KadrelApp app(test.context);
    app.launch();
    test.loop.advance(1000);
  }
  test.loop.advance(4500);  // the splash's end finds no application
  EXPECT_EQ(test.nav.length(), 0u);
  {
    KadrelApp app(test.context);
    app.launch();
    test.loop.advance(4500);
    ASSERT_EQ(test.nav.activeName(), "StartView");
  }
  EXPECT_FALSE(test.device.press(DeviceKey::Back));
  EXPECT_FALSE(test.device.onActivate || test.device.onDeactivate || test.device.onExiting);
  EXPECT_FALSE(test.camera.onFailure);
  EXPECT_FALSE(test.camera.onWarning);
}

}  // namespace
}  // namespace kadrel
