#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CliRun.h"
#include "platform/Files.h"
#include "platform/Png.h"
#include "support/TestApp.h"

namespace kadrel::cli {
namespace {

CliRun capture(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"capture"};
  args.insert(args.end(), words.begin(), words.end());
  return runInProcess(args);
}

TEST(CaptureCommand, OneFrameIntoANewCaptureFolderEndsWithItsPath) {
  TempDir root;
  Files files;
  const auto existing = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
  ASSERT_TRUE(files.write(existing / "capturedFrame1.png", "older capture").ok());

  const CliRun result =
      capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
               "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, exitOk) << result.err;
  const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_2";
  EXPECT_NE(result.out.find("capturedFrame1.png"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(folder.string() + "\n"), std::string::npos) << result.out;
  const auto frame = files.read(folder / "capturedFrame1.png");
  ASSERT_TRUE(frame.ok());
  const auto picture = png::decode(*frame);
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_EQ(picture->width(), 360);
  EXPECT_EQ(picture->height(), 240);
  EXPECT_EQ(files.read(existing / "capturedFrame1.png").value_or(""), "older capture");
}

TEST(CaptureCommand, RefusesWhatItCannotDo) {
  TempDir root;
  const std::string storage = root.path().string();
  const std::vector<std::vector<std::string>> cases = {
      {"--camera", "test", "--frames", "3", "--storage-root", storage},
      {"--camera", "test", "--every", "soon", "--storage-root", storage},
      {"--camera", "test", "--every", "5s", "--frames", "2", "--for", "10s", "--storage-root",
       storage},
      {"--camera", "test", "--every", "5s", "--resolution", "big", "--storage-root", storage},
      {"--camera", "/etc/passwd", "--every", "5s", "--storage-root", storage},
  };
  for (const auto& words : cases) {
    const CliRun result = capture(words);
    EXPECT_NE(result.status, exitOk) << words[2] << " " << words[3];
    EXPECT_FALSE(result.err.empty());
  }
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel"));
}

TEST(CaptureCommand, ACameraNameItCannotMakeIsAUsageError) {
  TempDir root;
  for (const char* name : {"/dev/video1234", "/dev/sda", "", "-x"}) {
    const CliRun result =
        capture({"--camera", name, "--every", "5s", "--storage-root", root.path().string()});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_EQ(result.err.rfind("kadrel-cli capture: --camera: \"" + std::string(name) +
                                   "\" is not a camera; use auto, test, none or /dev/video0 to "
                                   "/dev/video255.\n",
                               0),
              0u)
        << result.err;
  }
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel"));
}

TEST(CaptureCommand, CapturingFromTheTestCameraLoadsNoFfmpeg) {
  TempDir root;
  const CliRun result =
      capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
               "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, exitOk) << result.err;
  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  for (const char* library :
       {"libavformat", "libavcodec", "libavdevice", "libswscale", "kadrel-camera-v4l2"}) {
    EXPECT_EQ(mapped.str().find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace kadrel::cli
