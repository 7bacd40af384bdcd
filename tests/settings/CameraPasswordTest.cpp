// A network camera's password is kept in the keyring (a real Secret Service), never in
// settings.xml: saved, read back at the next start, moved out of an older file, forgotten with
// its camera, and kept for the run alone where no keyring runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include "SettingsScreensFixture.h"
#include "platform/secret/SecretCredentials.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

const std::string kNotRemembered =
    "The camera password will not be remembered: this computer has no keyring";

class CameraPasswordFixture : public SettingsScreensFixture {
 protected:
  CameraPasswordFixture() {
    context.credentials = std::make_shared<SecretCredentials>(test.loop, kApp);
  }

  // The keyring as another program of the same name reads it.
  std::optional<std::string> keyringEntry(const std::string& entry) {
    looked_.push_back(entry);
    std::optional<std::string> secret;
    bool answered = false;
    probe_.lookup(entry, [&](Result<std::optional<std::string>> found) {
      answered = true;
      EXPECT_TRUE(found.ok()) << found.error();
      if (found.ok()) secret = found.value();
    });
    settle();
    EXPECT_TRUE(answered);
    return secret;
  }
  bool keyringRuns() {
    looked_.push_back("probe");
    std::optional<Status> stored;
    probe_.store("probe", "x", [&](Status done) { stored = done; });
    settle();
    return stored && stored->ok();
  }
  void TearDown() override {
    for (const std::string& entry : looked_) probe_.remove(entry, [](Status) {});
    settle();
  }

  // Types the address on the camera picker, takes it, and saves the settings.
  void saveCamera(const std::string& address) {
    openSettings();
    openPicker("cameraListItem");
    Part& field = *findOnStage(test.stage, "addressText");
    const Point centre = field.stageCentre();
    test.stage.pointerDown(centre);
    test.stage.pointerUp(centre);
    field.text.clear();
    test.stage.typeText(address);
    EXPECT_TRUE(tap(test.stage, "useAddressButton"));
    settle();
    ASSERT_EQ(active(), "SettingsView");
    save();
  }
  std::string storedCamera() { return XmlRecord::parse(storedFile())->value("camera"); }

  // Entries of this test's own, so that the user's are never touched.
  const std::string kApp = "kadrel-test-" + std::to_string(getpid());

 private:
  SecretCredentials probe_{test.loop, kApp};
  std::vector<std::string> looked_;
};

class CameraPassword : public CameraPasswordFixture {
 protected:
  void SetUp() override {
    if (!keyringRuns()) {
      GTEST_SKIP() << "Skipped: no Secret Service runs in this session; .ci/run starts one";
    }
  }
};

TEST_F(CameraPassword, ASavedPasswordGoesToTheKeyringNotTheFileAndOpensTheCameraNextTime) {
  start();
  saveCamera("rtsp://viewer:hunter2@10.0.0.5/live");
  EXPECT_EQ(storedCamera(), "rtsp://viewer@10.0.0.5/live");
  EXPECT_EQ(storedFile().find("hunter2"), std::string::npos) << storedFile();
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5/live"), "hunter2");
  EXPECT_EQ(made.back(), "rtsp://viewer:hunter2@10.0.0.5/live");
  EXPECT_EQ(toastText(), "");
  openSettings();
  EXPECT_EQ(shown("cameraListItem"), "rtsp://***@10.0.0.5/live");
  backButton();

  // The next run, with a camera not yet chosen, knows the password from the keyring alone.
  cameraSwitch.use(CameraName{CameraName::Kind::None, {}});
  made.clear();
  start();
  EXPECT_EQ(made, std::vector<std::string>{"rtsp://viewer:hunter2@10.0.0.5/live"});
  EXPECT_EQ(storedFile().find("hunter2"), std::string::npos);
}

TEST_F(CameraPassword, AReplacedOrRemovedCameraTakesItsPasswordOutOfTheKeyring) {
  start();
  saveCamera("rtsp://viewer:hunter2@10.0.0.5/live");
  // Another port is another camera, with an entry of its own.
  saveCamera("rtsp://viewer:swordfish@10.0.0.5:8554/live");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5/live"), std::nullopt);
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5:8554/live"), "swordfish");
  EXPECT_EQ(made.back(), "rtsp://viewer:swordfish@10.0.0.5:8554/live");

  // The same camera with a new password replaces it.
  saveCamera("rtsp://viewer:tuna@10.0.0.5:8554/live");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5:8554/live"), "tuna");

  openSettings();
  pick("cameraListItem", "Test pattern");
  save();
  EXPECT_EQ(made.back(), "test");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5:8554/live"), std::nullopt);
}

TEST_F(CameraPassword, AnOlderFileIsRewrittenWithoutItsPasswordOnceTheKeyringHasIt) {
  startWith({{"camera", "http://viewer:hunter2@10.0.0.5/video.mjpg?fps=5"}, {"fps", "10"}});
  EXPECT_EQ(storedCamera(), "http://viewer@10.0.0.5/video.mjpg?fps=5");
  EXPECT_EQ(storedFile().find("hunter2"), std::string::npos) << storedFile();
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("fps"), "10") << "the rest stays";
  EXPECT_EQ(keyringEntry("camera http://viewer@10.0.0.5/video.mjpg"), "hunter2");
  EXPECT_EQ(made, std::vector<std::string>{"http://viewer:hunter2@10.0.0.5/video.mjpg?fps=5"});
  EXPECT_EQ(toastText(), "");
}

TEST_F(CameraPassword, AReplacedCameraKeepsItsKeyringEntryUntilTheFileNoLongerNamesIt) {
  start();
  saveCamera("rtsp://viewer:hunter2@10.0.0.5/live");
  files.writeFailure = "No space left on device";
  saveCamera("rtsp://viewer:swordfish@10.0.0.6/live");
  EXPECT_EQ(toastText(), "Settings could not be saved: Cannot save " + settingsPath().string() +
                             ": No space left on device");
  EXPECT_EQ(storedCamera(), "rtsp://viewer@10.0.0.5/live");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5/live"), "hunter2");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.6/live"), std::nullopt) << "no file names it";
  EXPECT_EQ(made.back(), "rtsp://viewer:hunter2@10.0.0.5/live") << "the stored camera again";

  files.writeFailure.clear();
  save();
  EXPECT_EQ(storedCamera(), "rtsp://viewer@10.0.0.6/live");
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.5/live"), std::nullopt);
  EXPECT_EQ(keyringEntry("camera rtsp://viewer@10.0.0.6/live"), "swordfish");
  EXPECT_EQ(made.back(), "rtsp://viewer:swordfish@10.0.0.6/live");
}

TEST_F(CameraPassword, AnOlderFileThatCannotBeRewrittenKeepsItsPasswordUntilTheNextStart) {
  const std::string camera = "http://viewer:hunter2@10.0.0.5/video.mjpg?fps=5";
  files.writeFailure = "Read-only file system";
  startWith({{"camera", camera}});
  EXPECT_EQ(storedCamera(), camera) << "the file is as it was";
  EXPECT_EQ(keyringEntry("camera http://viewer@10.0.0.5/video.mjpg"), "hunter2");
  EXPECT_EQ(made, std::vector<std::string>{camera});
  EXPECT_EQ(toastText(), "");

  files.writeFailure.clear();
  start();
  EXPECT_EQ(storedCamera(), "http://viewer@10.0.0.5/video.mjpg?fps=5");
  EXPECT_EQ(keyringEntry("camera http://viewer@10.0.0.5/video.mjpg"), "hunter2");
}

class CameraPasswordWithoutKeyring : public CameraPasswordFixture {
 protected:
  const ScopedEnvironment bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kadrel-no-bus"};
  const ScopedEnvironment display_{"DISPLAY", std::nullopt};
};

TEST_F(CameraPasswordWithoutKeyring, TheCameraWorksForTheRunTheFileStaysCleanAndTheUserIsToldOnce) {
  start();
  saveCamera("rtsp://viewer:hunter2@10.0.0.5/live");
  EXPECT_EQ(storedCamera(), "rtsp://viewer@10.0.0.5/live");
  EXPECT_EQ(storedFile().find("hunter2"), std::string::npos) << storedFile();
  EXPECT_EQ(made.back(), "rtsp://viewer:hunter2@10.0.0.5/live");
  EXPECT_EQ(toastText(), kNotRemembered);
  test.loop.advance(5000);
  ASSERT_EQ(toastText(), "") << "the message went";

  // Saved again unchanged, the camera keeps the password of this run.
  openSettings();
  save();
  EXPECT_EQ(made.back(), "rtsp://viewer:hunter2@10.0.0.5/live");
  saveCamera("rtsp://viewer:swordfish@10.0.0.6/live");
  EXPECT_EQ(made.back(), "rtsp://viewer:swordfish@10.0.0.6/live");
  EXPECT_EQ(storedFile().find("swordfish"), std::string::npos);
  EXPECT_EQ(toastText(), "") << "told once a run";
}

TEST_F(CameraPasswordWithoutKeyring, AnOlderFileStaysAsItIsAndTheCameraOpens) {
  startWith({{"camera", "rtsp://viewer:hunter2@10.0.0.5/live"}});
  const std::string before = storedFile();
  EXPECT_EQ(storedCamera(), "rtsp://viewer:hunter2@10.0.0.5/live");
  EXPECT_EQ(made, std::vector<std::string>{"rtsp://viewer:hunter2@10.0.0.5/live"});
  EXPECT_EQ(toastText(), "");
  test.loop.advance(5000);
  EXPECT_EQ(storedFile(), before);
}

}  // namespace
}  // namespace kadrel
