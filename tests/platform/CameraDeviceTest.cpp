#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "format/Url.h"
#include "platform/CameraDevices.h"
#include "platform/CameraFactory.h"
#include "platform/CameraName.h"
#include "platform/CameraPlugin.h"
#include "platform/PluginCamera.h"
#include "platform/TestPatternCamera.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

using Kind = CameraName::Kind;

std::string mappedFiles() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str();
}

// What a test maps is seen only in a process of its own (as ctest runs each test): once loaded,
// the plugin stays.
#define SKIP_UNLESS_PLUGIN_UNLOADED()                                                  \
  if (mappedFiles().find("kadrel-camera-ffmpeg.so") != std::string::npos) {            \
    GTEST_SKIP() << "the camera plugin was loaded by an earlier test in this process"; \
  }

TEST(CameraNameTest, AcceptsTheKindsItNamesAndNothingElse) {
  const std::string devices = "; use auto, test, none or /dev/video0 to /dev/video255";
  const std::string every =
      "; use auto, test, none, /dev/video0 to /dev/video255, rtsp://…, http(s)://…, file:PATH or "
      "lavfi:GRAPH";
  struct Case {
    const char* text;
    Kind kind;
    // Empty when the name is accepted.
    std::string refusal;
  };
  for (const Case& c : {
           Case{"auto", Kind::Auto, {}},
           Case{"test", Kind::Test, {}},
           Case{"none", Kind::None, {}},
           Case{"/dev/video0", Kind::Device, {}},
           Case{"/dev/video255", Kind::Device, {}},
           Case{"rtsp://camera.local:554/live", Kind::Network, {}},
           Case{"rtsps://camera.local/live", Kind::Network, {}},
           Case{"http://127.0.0.1:8080/video.mjpg", Kind::Network, {}},
           Case{"https://user:secret@camera.local/snapshot.jpg", Kind::Network, {}},
           Case{"file:/home/me/garden.mp4", Kind::File, {}},
           Case{"file:garden.mp4", Kind::File, {}},
           Case{"lavfi:testsrc2=size=1280x720:rate=30", Kind::Filter, {}},
           Case{"/dev/video1234", {}, "\"/dev/video1234\" is not a camera" + devices},
           Case{"/dev/video256", {}, "\"/dev/video256\" is not a camera" + devices},
           Case{"/dev/video01", {}, "\"/dev/video01\" is not a camera" + devices},
           Case{"/dev/video", {}, "\"/dev/video\" is not a camera" + devices},
           Case{"/dev/sda", {}, "\"/dev/sda\" is not a camera" + devices},
           Case{"/dev/video1 ", {}, "\"/dev/video1 \" is not a camera" + devices},
           Case{"/dev/video0/../../etc/passwd",
                {},
                "\"/dev/video0/../../etc/passwd\" is not a camera" + devices},
           Case{"", {}, "\"\" is not a camera" + every},
           Case{"-x", {}, "\"-x\" is not a camera" + every},
           Case{"AUTO", {}, "\"AUTO\" is not a camera" + every},
           Case{"../dev/video0", {}, "\"../dev/video0\" is not a camera" + every},
           Case{"/etc/passwd", {}, "\"/etc/passwd\" is not a camera" + every},
           Case{"ftp://me:hunter2@host/x", {}, "\"ftp://***@host/x\" is not a camera" + every},
           Case{"RTSP://camera.local/live",
                {},
                "\"RTSP://camera.local/live\" is not a camera" + every},
           Case{"rtsp://", {}, "\"rtsp://\" is not a camera: rtsp:// needs a host after it"},
           Case{"https://", {}, "\"https://\" is not a camera: https:// needs a host after it"},
           Case{"file:", {}, "\"file:\" is not a camera: file: needs a path after it"},
           Case{"lavfi:", {}, "\"lavfi:\" is not a camera: lavfi: needs a filter graph after it"},
           Case{"rtsp://me:hunter2@cam/live now",
                {},
                "\"rtsp://***@cam/live now\" is not a camera: blanks and control characters "
                "cannot be part of it"},
           Case{"lavfi:color\n",
                {},
                "\"lavfi:color\n\" is not a camera: blanks and control characters cannot be "
                "part of it"},
       }) {
    SCOPED_TRACE(c.text);
    const Result<CameraName> name = CameraName::parse(c.text);
    if (!c.refusal.empty()) {
      EXPECT_EQ(name.error(), c.refusal);
      continue;
    }
    ASSERT_TRUE(name.ok()) << name.error();
    EXPECT_EQ(name->kind, c.kind);
    const bool fromFfmpeg = c.kind != Kind::Auto && c.kind != Kind::Test && c.kind != Kind::None;
    EXPECT_EQ(name->source, fromFfmpeg ? std::string(c.text) : std::string());
  }
}

TEST(MaskCredentialsTest, HidesWhatComesBeforeTheHost) {
  struct Case {
    const char* address;
    const char* shown;
  };
  for (const Case& c : {
           Case{"rtsp://admin:hunter2@192.0.2.7:554/live", "rtsp://***@192.0.2.7:554/live"},
           Case{"http://user@camera.local/video.mjpg", "http://***@camera.local/video.mjpg"},
           Case{"https://u:p%40ss@cam/snap.jpg?x=1", "https://***@cam/snap.jpg?x=1"},
           // A password typed with an unencoded "/" or "@" is hidden whole.
           Case{"rtsp://admin:pa/ss@cam/live", "rtsp://***@cam/live"},
           Case{"rtsp://admin:p@ss@cam/live", "rtsp://***@cam/live"},
           Case{"rtsp://camera.local/live", "rtsp://camera.local/live"},
           Case{"file:/home/me@home/garden.mp4", "file:/home/me@home/garden.mp4"},
           Case{"/dev/video0", "/dev/video0"},
       }) {
    EXPECT_EQ(maskCredentials(c.address), c.shown) << c.address;
  }
}

TEST(CameraFactoryTest, NamesChooseTheSource) {
  VirtualLoop loop;
  EXPECT_NE(dynamic_cast<TestPatternCamera*>(makeCamera({Kind::Test, {}}, loop).get()), nullptr);
  EXPECT_FALSE(makeCamera({Kind::None, {}}, loop)->isSupported());
  const auto device = makeCamera({Kind::Device, "/dev/video7"}, loop);
  EXPECT_NE(dynamic_cast<PluginCamera*>(device.get()), nullptr);
  EXPECT_FALSE(device->isSupported());
  // Auto is the first capture device found, or no camera.
  EXPECT_EQ(makeCamera({Kind::Auto, {}}, loop)->isSupported(), !CameraDevices::list().empty());
}

TEST(CameraPluginTest, FoundInTheBuildTreeWhereTheInstalledLayoutPutsIt) {
  ::unsetenv("KADREL_PLUGIN_DIR");
  const auto folders = PluginLibrary::searchFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_TRUE(std::filesystem::exists(folders[1] / "kadrel-camera-ffmpeg.so")) << folders[1];
  EXPECT_TRUE(CameraPlugin::load(folders).ok());

  ::setenv("KADREL_PLUGIN_DIR", "/opt/cameras", 1);
  EXPECT_EQ(PluginLibrary::searchFolders(), std::vector<std::filesystem::path>{"/opt/cameras"});
  ::unsetenv("KADREL_PLUGIN_DIR");
}

TEST(CameraPluginTest, AMissingOrBrokenPluginIsAMessage) {
  TempDir empty;
  const Result<CameraPlugin> missing = CameraPlugin::load({empty.path(), "/nowhere"});
  EXPECT_EQ(missing.error(), "Camera support is not installed: no kadrel-camera-ffmpeg.so in " +
                                 empty.path().string() +
                                 ", /nowhere (set KADREL_PLUGIN_DIR to its folder)");

  TempDir broken;
  std::ofstream(broken.path() / "kadrel-camera-ffmpeg.so") << "not a shared library";
  const Result<CameraPlugin> unloadable = CameraPlugin::load({broken.path()});
  EXPECT_EQ(unloadable.error().rfind("The camera plugin " +
                                         (broken.path() / "kadrel-camera-ffmpeg.so").string() +
                                         " cannot be loaded: ",
                                     0),
            0u)
      << unloadable.error();
}

// A regular file stands in for a device node: it exists, and the device reader refuses it.
struct FakeNode {
  FakeNode() { std::ofstream(path) << "not a video device"; }
  TempDir dir;
  std::filesystem::path path = dir.path() / "video0";
};

TEST(PluginCameraTest, WithoutThePluginTheOpenFailsOnTheLoopAndSaysSoEveryTime) {
  FakeNode node;
  TempDir empty;
  VirtualLoop loop;
  PluginCamera camera(loop, {Kind::Device, node.path.string()}, {empty.path()});
  std::vector<std::string> failures;
  camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  EXPECT_TRUE(camera.isSupported());
  EXPECT_TRUE(camera.open(720, 480, 30).ok());
  loop.runUntilIdle();
  const std::string expected = "Camera support is not installed: no kadrel-camera-ffmpeg.so in " +
                               empty.path().string() + " (set KADREL_PLUGIN_DIR to its folder)";
  EXPECT_EQ(failures, std::vector<std::string>{expected});
  EXPECT_EQ(camera.open(720, 480, 30).error(), expected);
  EXPECT_EQ(camera.pictureWidth(), 0);
  EXPECT_FALSE(camera.grab(720, 480));
}

TEST(PluginCameraTest, AMissingDeviceFailsAtOnceWithoutLoadingThePlugin) {
  SKIP_UNLESS_PLUGIN_UNLOADED();
  VirtualLoop loop;
  PluginCamera camera(loop, {Kind::Device, "/dev/video99"});
  EXPECT_FALSE(camera.isSupported());
  EXPECT_EQ(camera.open(720, 480, 30).error(), "There is no camera at /dev/video99");
  EXPECT_EQ(mappedFiles().find("kadrel-camera-ffmpeg.so"), std::string::npos);
}

TEST(PluginCameraTest, PluginAndDeviceOpenOnWorkersAndTheRefusalArrivesOnTheLoop) {
  SKIP_UNLESS_PLUGIN_UNLOADED();
  FakeNode node;
  VirtualLoop loop;
  PluginCamera camera(loop, {Kind::Device, node.path.string()});
  std::vector<std::string> refusals;
  camera.onFailure = [&](const std::string& reason) { refusals.push_back(reason); };
  EXPECT_EQ(mappedFiles().find("libavformat"), std::string::npos) << "FFmpeg before the open";

  EXPECT_TRUE(camera.open(720, 480, 30).ok());
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(camera.pictureWidth(), 0);

  loop.runUntilIdle();
  EXPECT_NE(mappedFiles().find("libavformat"), std::string::npos);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].rfind("The camera at " + node.path.string() + " cannot be opened (", 0), 0u)
      << refusals[0];
  EXPECT_EQ(camera.open(720, 480, 30).error(), refusals[0]);
  EXPECT_EQ(refusals.size(), 1u);
  EXPECT_EQ(camera.pictureWidth(), 0);
  EXPECT_FALSE(camera.grab(720, 480));
}

}  // namespace
}  // namespace kadrel
