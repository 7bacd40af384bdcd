#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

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
  if (mappedFiles().find("kadrel-camera-v4l2.so") != std::string::npos) {              \
    GTEST_SKIP() << "the camera plugin was loaded by an earlier test in this process"; \
  }

TEST(CameraNameTest, AcceptsTheFourKindsAndNothingElse) {
  struct Case {
    const char* text;
    bool accepted;
    Kind kind;
  };
  for (const Case& c :
       {Case{"auto", true, Kind::Auto}, Case{"test", true, Kind::Test},
        Case{"none", true, Kind::None}, Case{"/dev/video0", true, Kind::Device},
        Case{"/dev/video255", true, Kind::Device}, Case{"/dev/video1234", false, {}},
        Case{"/dev/video256", false, {}}, Case{"/dev/video01", false, {}},
        Case{"/dev/video", false, {}}, Case{"/dev/sda", false, {}}, Case{"", false, {}},
        Case{"-x", false, {}}, Case{"AUTO", false, {}}, Case{"/dev/video1 ", false, {}},
        Case{"/dev/video0/../../etc/passwd", false, {}}, Case{"../dev/video0", false, {}}}) {
    SCOPED_TRACE(c.text);
    const Result<CameraName> name = CameraName::parse(c.text);
    ASSERT_EQ(name.ok(), c.accepted) << name.error();
    if (!c.accepted) {
      EXPECT_EQ(name.error(), "\"" + std::string(c.text) +
                                  "\" is not a camera; use auto, test, none or /dev/video0 to "
                                  "/dev/video255");
      continue;
    }
    EXPECT_EQ(name->kind, c.kind);
    EXPECT_EQ(name->device,
              c.kind == Kind::Device ? std::filesystem::path(c.text) : std::filesystem::path());
  }
}

TEST(CameraFactoryTest, NamesChooseTheSource) {
  VirtualLoop loop;
  EXPECT_NE(dynamic_cast<TestPatternCamera*>(makeCamera({Kind::Test, {}}, loop).get()), nullptr);
  EXPECT_FALSE(makeCamera({Kind::None, {}}, loop)->isSupported());
  const auto device = makeCamera({Kind::Device, "/dev/video7"}, loop);
  EXPECT_NE(dynamic_cast<PluginCamera*>(device.get()), nullptr);
  EXPECT_FALSE(device->isSupported());
  EXPECT_EQ(makeCamera({Kind::Auto, {}}, loop)->isSupported(),
            std::filesystem::exists("/dev/video0"));
}

TEST(CameraPluginTest, FoundInTheBuildTreeWhereTheInstalledLayoutPutsIt) {
  ::unsetenv("KADREL_PLUGIN_DIR");
  const auto folders = CameraPlugin::searchFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], std::filesystem::read_symlink("/proc/self/exe").parent_path());
  EXPECT_TRUE(std::filesystem::exists(folders[1] / "kadrel-camera-v4l2.so")) << folders[1];
  EXPECT_TRUE(CameraPlugin::load(folders).ok());

  ::setenv("KADREL_PLUGIN_DIR", "/opt/cameras", 1);
  EXPECT_EQ(CameraPlugin::searchFolders(), std::vector<std::filesystem::path>{"/opt/cameras"});
  ::unsetenv("KADREL_PLUGIN_DIR");
}

TEST(CameraPluginTest, AMissingOrBrokenPluginIsAMessage) {
  TempDir empty;
  const Result<CameraPlugin> missing = CameraPlugin::load({empty.path(), "/nowhere"});
  EXPECT_EQ(missing.error(), "Camera support is not installed: no kadrel-camera-v4l2.so in " +
                                 empty.path().string() +
                                 ", /nowhere (set KADREL_PLUGIN_DIR to its folder)");

  TempDir broken;
  std::ofstream(broken.path() / "kadrel-camera-v4l2.so") << "not a shared library";
  const Result<CameraPlugin> unloadable = CameraPlugin::load({broken.path()});
  EXPECT_EQ(unloadable.error().rfind("The camera plugin " +
                                         (broken.path() / "kadrel-camera-v4l2.so").string() +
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
  PluginCamera camera(loop, node.path, {empty.path()});
  std::vector<std::string> failures;
  camera.onFailure = [&](const std::string& reason) { failures.push_back(reason); };
  EXPECT_TRUE(camera.isSupported());
  EXPECT_TRUE(camera.open(720, 480, 30).ok());
  loop.runUntilIdle();
  const std::string expected = "Camera support is not installed: no kadrel-camera-v4l2.so in " +
                               empty.path().string() + " (set KADREL_PLUGIN_DIR to its folder)";
  EXPECT_EQ(failures, std::vector<std::string>{expected});
  EXPECT_EQ(camera.open(720, 480, 30).error(), expected);
  EXPECT_EQ(camera.pictureWidth(), 0);
  EXPECT_FALSE(camera.grab(720, 480));
}

TEST(PluginCameraTest, AMissingDeviceFailsAtOnceWithoutLoadingThePlugin) {
  SKIP_UNLESS_PLUGIN_UNLOADED();
  VirtualLoop loop;
  PluginCamera camera(loop, "/dev/video99");
  EXPECT_FALSE(camera.isSupported());
  EXPECT_EQ(camera.open(720, 480, 30).error(), "There is no camera at /dev/video99");
  EXPECT_EQ(mappedFiles().find("kadrel-camera-v4l2.so"), std::string::npos);
}

TEST(PluginCameraTest, PluginAndDeviceOpenOnWorkersAndTheRefusalArrivesOnTheLoop) {
  SKIP_UNLESS_PLUGIN_UNLOADED();
  FakeNode node;
  VirtualLoop loop;
  PluginCamera camera(loop, node.path);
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
