// kadrel-cli capture from cameras read through FFmpeg: a filter graph, a network camera that
// goes away, an address with a password.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CliRun.h"
#include "support/MjpegServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

CliRun capture(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"capture"};
  args.insert(args.end(), words.begin(), words.end());
  return runInProcess(args);
}

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t found = 0;
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++found;
  return found;
}

TEST(CameraSourceCli, CapturesFiveFramesFromAFilterGraph) {
  TempDir root;
  const CliRun result =
      capture({"--camera", "lavfi:testsrc2=size=320x240:rate=30", "--every", "1s", "--frames", "5",
               "--resolution", "360x240", "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(count(result.out, "frame "), 5u) << result.out;
  const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
  for (int k = 1; k <= 5; ++k) {
    const auto file = folder / ("capturedFrame" + std::to_string(k) + ".png");
    const auto probed = testing::runCommand(
        "ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + testing::quoted(file));
    EXPECT_EQ(probed.output, "360,240\n") << file;
  }
}

TEST(CameraSourceCli, APasswordInTheAddressIsNeverShown) {
  TempDir root;
  MjpegServer gone("");
  ASSERT_TRUE(gone.start());
  const std::string address = "127.0.0.1:" + std::to_string(gone.port()) + "/video.mjpg";
  gone.stop();
  const CliRun refused = capture({"--camera", "http://viewer:hunter2@" + address, "--every", "1s",
                                  "--storage-root", root.path().string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("kadrel-cli capture: The camera at http://***@" + address +
                             " cannot be opened (Connection refused)\n"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("hunter2"), std::string::npos);
  EXPECT_EQ(refused.out.find("hunter2"), std::string::npos);

  const CliRun refusedName =
      capture({"--camera", "rtsp://viewer:hunter2@cam/live now", "--every", "1s"});
  EXPECT_EQ(refusedName.status, 2);
  EXPECT_EQ(refusedName.err.find("hunter2"), std::string::npos) << refusedName.err;
  EXPECT_NE(refusedName.err.find("rtsp://***@cam/live now"), std::string::npos);
}

TEST(CameraSourceCli, ThePasswordOfAnAddressWithAUserAloneComesFromTheEnvironment) {
  const auto jpeg = testing::runCommand(
      "ffmpeg -v error -f lavfi -i color=c=green:size=160x120 -frames:v 1 -f mjpeg -");
  const struct {
    const char* user;  // what the address holds before "@"
    const char* environment;
    const char* login;  // what the camera takes
  } cases[] = {
      // Encoded into the address, so that no sign of it ends the user information.
      {"viewer", "p@ss w:rd/ö", "viewer:p@ss w:rd/ö"},
      // A password in the address stays the one used.
      {"viewer:hunter2", "other", "viewer:hunter2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    TempDir root;
    MjpegServer camera(jpeg.output);
    camera.requireLogin(c.login);
    ASSERT_TRUE(camera.start());
    const ScopedEnvironment password("KADREL_CAMERA_PASSWORD", c.environment);
    const CliRun result =
        capture({"--camera",
                 std::string("http://") + c.user + "@127.0.0.1:" + std::to_string(camera.port()) +
                     "/video.mjpg",
                 "--every", "1s", "--frames", "1", "--resolution", "160x120", "--storage-root",
                 root.path().string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("frame 1 "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(c.environment), std::string::npos);
    EXPECT_EQ(result.err.find(c.environment), std::string::npos);
  }
}

TEST(CameraSourceCli, ACameraThatIsNotThereIsAWrongUseThatNamesIt) {
  TempDir root;
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"capture", "--camera", "/dev/video249", "--every", "1s"},
       "--camera: There is no camera at /dev/video249"},
      {{"capture", "--camera", "file:/missing.mp4", "--every", "1s"},
       "--camera: There is no video file at /missing.mp4"},
      {{"plan", "--camera", "/dev/video249", "--every", "10s", "--for", "1h"},
       "--camera: There is no camera at /dev/video249"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--storage-root", root.path().string()});
    SCOPED_TRACE(args[0] + " " + args[2]);
    const CliRun result = runInProcess(args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_EQ(result.err.rfind("kadrel-cli " + args[0] + ": " + c.said + ".\n", 0), 0u)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(root.path() / "Kadrel")) << "nothing was started";
  }
}

TEST(CameraSourceCli, SaysWhenTheNetworkCameraIsLostAndCountsTheSkippedFrames) {
  TempDir root;
  const auto jpeg = testing::runCommand(
      "ffmpeg -v error -f lavfi -i color=c=green:size=160x120 -frames:v 1 -f mjpeg -");
  MjpegServer server(jpeg.output);
  ASSERT_TRUE(server.start());
  CliRun result{};
  std::thread run([&] {
    result = capture({"--camera",
                      "http://viewer:hunter2@127.0.0.1:" + std::to_string(server.port()) + "/",
                      "--every", "1s", "--for", "4s", "--resolution", "160x120", "--storage-root",
                      root.path().string()});
  });
  // Once the second frame is stored the camera goes away for good: of the frames due after it,
  // those whose last picture is an interval old are skipped (at least the one at 3 s).
  const auto second = root.path() / "Kadrel" / "tmp" / "tempCaptured_1" / "capturedFrame2.png";
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(second) && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server.stop();
  run.join();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Camera lost, reconnecting …\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Camera lost, reconnecting … 1 frame skipped\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("frame 2 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("frame 4 "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(result.err.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace kadrel::cli
