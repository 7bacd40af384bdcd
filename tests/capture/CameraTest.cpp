#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <fstream>

#include "capture/Cam.h"
#include "platform/CameraDevices.h"
#include "platform/CameraSwitch.h"
#include "platform/TestPatternCamera.h"
#include "settings/Settings.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

struct CamRig {
  explicit CamRig(const char* resolution) : settings(t.context) {
    auto changed = *XmlRecord::parse(Settings::defaultText());
    changed.setValue("resolution", resolution);
    EXPECT_TRUE(settings.saveSettings(changed.toString()).ok());
  }
  TestContext t;
  Settings settings;
  Cam cam{t.context};
};

TEST(CamTest, OpensTheCaptureModeAndGrabsAtTheSurfaceSize) {
  CamRig rig("1080x720");
  EXPECT_TRUE(rig.cam.initCamera().ok());
  EXPECT_EQ(rig.t.camera.requestedWidth, 720);
  EXPECT_EQ(rig.t.camera.requestedHeight, 480);
  EXPECT_EQ(rig.t.camera.bandwidth, 0);
  EXPECT_EQ(rig.t.camera.quality, 100);
  EXPECT_EQ(rig.cam.renderBitData(), nullptr);

  rig.t.camera.deliver(Bitmap(720, 480, true, 0xFF808080));
  auto frame = rig.cam.renderBitData();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 1080);
  EXPECT_EQ(frame->height(), 720);
  EXPECT_EQ(rig.cam.camBitData, frame);

  rig.cam.initVideo(360, 240);
  frame = rig.cam.renderBitData();
  EXPECT_EQ(frame->width(), 360);
  EXPECT_EQ(frame->height(), 240);
  EXPECT_NE(rig.cam.renderBitData(), frame);
}

TEST(CamTest, GrabsAreOpaque) {
  CamRig rig("360x240");
  EXPECT_TRUE(rig.cam.initCamera().ok());
  rig.t.camera.deliver(Bitmap(36, 24, false, 0x80FF4020));
  auto frame = rig.cam.renderBitData();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->opaque());
  EXPECT_EQ(frame->pixel(5, 5), 0xFF802010u);
}

TEST(CamTest, ResolutionTexts) {
  const std::vector<std::pair<std::string, std::optional<std::pair<int, int>>>> cases = {
      {"1080x720", std::make_pair(1080, 720)},
      {"360x240", std::make_pair(360, 240)},
      {"4095x4095", std::make_pair(4095, 4095)},
      {"", std::nullopt},
      {"720", std::nullopt},
      {"720X480", std::nullopt},
      {"x480", std::nullopt},
      {"720x", std::nullopt},
      {" 720x480", std::nullopt},
      {"720x480p", std::nullopt},
      {"0x480", std::nullopt},
      {"-720x480", std::nullopt},
      {"4096x480", std::nullopt},
      {"480x4096", std::nullopt},
      {"720x99999999999", std::nullopt},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(parseResolution(text), size) << text;

  // A size no screen offers, written into the settings by hand, must not be allocated.
  CamRig rig("100000x100000");
  EXPECT_TRUE(rig.cam.initCamera().ok());
  EXPECT_EQ(rig.cam.camVid->width(), 720);
  EXPECT_EQ(rig.cam.camVid->height(), 480);
}

TEST(CamTest, ACameraThatCannotOpenSaysWhy) {
  CamRig rig("720x480");
  rig.t.camera.openError = "The camera at /dev/video0 is in use by another program";
  const Status opened = rig.cam.initCamera();
  EXPECT_EQ(opened.error(), rig.t.camera.openError);
  ASSERT_NE(rig.cam.camVid, nullptr);
  EXPECT_EQ(rig.cam.camVid->width(), 720);
}

TEST(TestPatternCameraTest, MovesWithTheClock) {
  VirtualLoop loop;
  TestPatternCamera camera(loop);
  EXPECT_EQ(camera.pictureWidth(), 0);
  EXPECT_FALSE(camera.grab(360, 240));
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  const auto first = camera.grab(360, 240);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width(), 360);
  EXPECT_EQ(first->height(), 240);
  EXPECT_TRUE(first->opaque());
  loop.advance(5000);
  const auto later = camera.grab(360, 240);
  EXPECT_NE(first->pixels(), later->pixels());
}

// A switch whose cameras are fakes, named in made when made, and whose devices are those given.
struct SwitchRig {
  VirtualLoop loop;
  std::vector<CameraDevice> devices;
  std::vector<std::string> made;
  FakeCamera* last = nullptr;
  CameraSwitch cameras{loop,
                       [this](const CameraName& name) {
                         made.push_back(name.text());
                         auto camera = std::make_unique<FakeCamera>();
                         last = camera.get();
                         return camera;
                       },
                       [this] { return devices; }};
};

TEST(CameraSwitchTest, ANewChoiceReplacesAnOpenCameraOpenedTheSameWay) {
  SwitchRig rig;
  rig.cameras.use(CameraName{CameraName::Kind::Test, {}});
  rig.cameras.setQuality(0, 100);
  rig.cameras.setLiveView(true);
  ASSERT_TRUE(rig.cameras.open(720, 480, 30).ok());
  std::vector<std::string> failures;
  rig.cameras.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  rig.last->deliver(Bitmap(64, 48, true, 0xFF336699));
  EXPECT_EQ(rig.cameras.pictureWidth(), 64);

  rig.cameras.use(CameraName{CameraName::Kind::Network, "rtsp://cam/live"});
  EXPECT_EQ(rig.made, (std::vector<std::string>{"test", "rtsp://cam/live"}));
  EXPECT_EQ(rig.last->openCalls, 1);
  EXPECT_EQ(rig.last->requestedWidth, 720);
  EXPECT_EQ(rig.last->quality, 100);
  EXPECT_TRUE(rig.last->liveView) << "the live picture goes on drawing from the new camera";
  EXPECT_EQ(rig.cameras.pictureWidth(), 0) << "the new camera has delivered nothing yet";
  rig.cameras.use(CameraName{CameraName::Kind::Network, "rtsp://cam/live"});
  EXPECT_EQ(rig.made.size(), 2u) << "the camera in use is not made again";

  ASSERT_TRUE(rig.last->onFailure);
  rig.last->onFailure("the camera at rtsp://cam/live cannot be opened");
  EXPECT_EQ(failures, std::vector<std::string>{"the camera at rtsp://cam/live cannot be opened"});
}

TEST(CameraSwitchTest, AutoTakesTheFirstDeviceFoundOnAWorkerUnlessAnotherChoiceCameFirst) {
  SwitchRig rig;
  rig.devices = {{"/dev/video2", "Desk Camera (/dev/video2)"},
                 {"/dev/video4", "Door Camera (/dev/video4)"}};
  ASSERT_TRUE(rig.cameras.open(720, 480, 30).ok());
  rig.cameras.use(CameraName{CameraName::Kind::Auto, {}});
  EXPECT_FALSE(rig.cameras.isSupported()) << "no camera until the devices are known";
  rig.loop.runUntilIdle();
  EXPECT_EQ(rig.made, std::vector<std::string>{"/dev/video2"});
  EXPECT_TRUE(rig.cameras.isSupported());
  EXPECT_EQ(rig.last->openCalls, 1);

  rig.cameras.use(CameraName{CameraName::Kind::Test, {}});
  rig.cameras.use(CameraName{CameraName::Kind::Auto, {}});
  rig.cameras.use(CameraName{CameraName::Kind::Test, {}});
  rig.loop.runUntilIdle();
  EXPECT_EQ(rig.made, (std::vector<std::string>{"/dev/video2", "test", "test"}))
      << "the search for the auto given up on makes nothing";

  rig.devices.clear();
  rig.cameras.use(CameraName{CameraName::Kind::Auto, {}});
  rig.loop.runUntilIdle();
  EXPECT_FALSE(rig.cameras.isSupported()) << "auto without a device is no camera";
  EXPECT_EQ(rig.made.size(), 3u);
}

TEST(CameraSwitchTest, AFixedChoiceStaysForTheRun) {
  SwitchRig rig;
  rig.cameras.fix(CameraName{CameraName::Kind::Test, {}});
  rig.cameras.use(CameraName{CameraName::Kind::Device, "/dev/video2"});
  EXPECT_TRUE(rig.cameras.fixed());
  EXPECT_EQ(rig.cameras.chosen(), (CameraName{CameraName::Kind::Test, {}}));
  EXPECT_EQ(rig.made, std::vector<std::string>{"test"});
}

TEST(CameraDevicesTest, FilesThatAreNotCaptureDevicesAreLeftOut) {
  TempDir folder;
  for (const char* name : {"video0", "video12", "video007", "videos", "notes"}) {
    std::ofstream(folder.path() / name) << "not a device";
  }
  EXPECT_TRUE(CameraDevices::list(folder.path()).empty());
  EXPECT_TRUE(CameraDevices::list(folder.path() / "missing").empty());
}

}  // namespace
}  // namespace kadrel
