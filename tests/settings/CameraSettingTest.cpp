// The camera the user chooses on the settings screen: stored in settings.xml, put into effect on
// Save, and the one the application opens at start-up unless the command line named another.
#include <gtest/gtest.h>

#include "SettingsScreensFixture.h"
#include "shell/StartView.h"

namespace kadrel {
namespace {

using CameraChoice = SettingsScreensFixture;

const CameraDevice kDeskCamera{"/dev/video4", "Desk Camera (/dev/video4)"};
const CameraDevice kDocumentCamera{"/dev/video6", "Document Camera (/dev/video6)"};

TEST_F(CameraChoice, TheStoredCameraIsOpenedAtStartUpAndAutoTakesTheFirstDeviceFound) {
  const struct {
    const char* stored;  // nothing: no element in settings.xml
    std::vector<CameraDevice> found;
    std::vector<std::string> made;
  } cases[] = {
      {nullptr, {kDeskCamera, kDocumentCamera}, {"/dev/video4"}},
      {"auto", {kDocumentCamera}, {"/dev/video6"}},
      {"test", {kDeskCamera}, {"test"}},
      {"rtsp://viewer:hunter2@10.0.0.5/live", {}, {"rtsp://viewer:hunter2@10.0.0.5/live"}},
      {"file:/srv/garden.mp4", {}, {"file:/srv/garden.mp4"}},
      // What names no camera reads as auto.
      {"webcam", {kDeskCamera}, {"/dev/video4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "no element");
    devices = c.found;
    made.clear();
    auto record = *XmlRecord::parse(Settings::defaultText());
    if (c.stored) record.setValue("camera", c.stored);
    std::string text = record.toString();
    if (!c.stored) text.replace(text.find("  <camera>auto</camera>\n"), 24, "");
    writeFile(text);
    start();
    EXPECT_EQ(made, c.made);
    ASSERT_TRUE(madeLast);
    // Opened as the camera of a start is.
    EXPECT_EQ(madeLast->requestedWidth, 720);
    EXPECT_EQ(madeLast->requestedHeight, 480);
    app.reset();
    madeLast = nullptr;
    cameraSwitch.use(CameraName{CameraName::Kind::None, {}});
  }
}

TEST_F(CameraChoice, WithoutACameraNewCaptureSaysHowToChooseOneAndTheHomeScreenStays) {
  start();
  EXPECT_TRUE(made.empty()) << "auto found no device";
  EXPECT_TRUE(tap(test.stage, "newCaptureButton"));
  settle();
  EXPECT_EQ(active(), "StartView");
  EXPECT_EQ(toastText(), "No camera found: choose one in Settings, under Camera");
}

TEST_F(CameraChoice, APickedCameraShowsOnTheSettingsScreenAndTakesEffectOnSave) {
  devices = {kDeskCamera, kDocumentCamera};
  start();
  ASSERT_EQ(made, std::vector<std::string>{"/dev/video4"});
  EXPECT_EQ(madeLast->openCalls, 1);
  openSettings();
  EXPECT_EQ(shown("cameraListItem"), "Automatic");
  openPicker("cameraListItem");
  ASSERT_EQ(active(), "SettingsOptionView");
  EXPECT_EQ(findOnStage(test.stage, "titleText")->text, "Camera");
  EXPECT_EQ(optionTitles(),
            (std::vector<std::string>{"Automatic", "Desk Camera (/dev/video4)",
                                      "Document Camera (/dev/video6)", "Test pattern"}));
  EXPECT_EQ(marked(), std::vector<std::string>{"Automatic"});
  EXPECT_EQ(findOnStage(test.stage, "cameraSearchText")->text, "");

  choose("Document Camera (/dev/video6)");
  ASSERT_EQ(active(), "SettingsView");
  EXPECT_EQ(shown("cameraListItem"), "/dev/video6");
  EXPECT_EQ(made.size(), 1u) << "nothing changes before Save";
  save();
  EXPECT_EQ(made, (std::vector<std::string>{"/dev/video4", "/dev/video6"}));
  EXPECT_EQ(madeLast->openCalls, 1) << "opened as the camera before it was";
  EXPECT_EQ(madeLast->requestedWidth, 720);
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("camera"), "/dev/video6");

  openSettings();
  openPicker("cameraListItem");
  EXPECT_EQ(marked(), std::vector<std::string>{"Document Camera (/dev/video6)"});
  choose("Test pattern");
  save();
  EXPECT_EQ(made.back(), "test");
  EXPECT_TRUE(tap(test.stage, "newCaptureButton"));
  settle();
  EXPECT_EQ(active(), "CaptureView");
}

TEST_F(CameraChoice, ATypedAddressIsTakenWhenItNamesACameraAndShownWithoutItsPassword) {
  start();
  openSettings();
  openPicker("cameraListItem");
  EXPECT_EQ(findOnStage(test.stage, "cameraSearchText")->text, "No video device found");
  Part& field = *findOnStage(test.stage, "addressText");
  EXPECT_EQ(field.text, "rtsp://…, http(s)://… or file:PATH");
  const auto typeAddress = [&](const std::string& text) {
    const Point centre = field.stageCentre();
    test.stage.pointerDown(centre);
    test.stage.pointerUp(centre);
    field.text.clear();
    test.stage.typeText(text);
  };
  typeAddress("webcam");
  EXPECT_TRUE(tap(test.stage, "useAddressButton"));
  settle();
  EXPECT_EQ(active(), "SettingsOptionView");
  EXPECT_EQ(findOnStage(test.stage, "addressFeedback")->text.rfind("\"webcam\" is not a camera", 0),
            0u);

  typeAddress("rtsp://viewer:hunter2@10.0.0.5/live");
  test.stage.keyDown(KEY_ENTER);
  settle();
  ASSERT_EQ(active(), "SettingsView");
  EXPECT_EQ(shown("cameraListItem"), "rtsp://***@10.0.0.5/live");
  openPicker("cameraListItem");
  EXPECT_EQ(marked(), std::vector<std::string>{"rtsp://***@10.0.0.5/live"});
  backButton();
  save();
  EXPECT_EQ(made, std::vector<std::string>{"rtsp://viewer:hunter2@10.0.0.5/live"});
}

TEST_F(CameraChoice, ACameraNamedOnTheCommandLineStaysWhateverTheSettingsChoose) {
  cameraSwitch.fix(CameraName{CameraName::Kind::Test, {}});
  devices = {kDeskCamera};
  start();
  openSettings();
  pick("cameraListItem", "Desk Camera (/dev/video4)");
  save();
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("camera"), "/dev/video4")
      << "stored all the same";
  EXPECT_EQ(made, std::vector<std::string>{"test"});
}

}  // namespace
}  // namespace kadrel
