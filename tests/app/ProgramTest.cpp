#include <gtest/gtest.h>

#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::runCommand;

const std::string program = KADREL_BINARY_DIR "/app/kadrel";

TEST(Program, ACameraNameItCannotMakeEndsWithAMessageAndStatusTwo) {
  const std::string devices = "auto, test, none or /dev/video0 to /dev/video255";
  const std::string every =
      "auto, test, none, /dev/video0 to /dev/video255, rtsp://…, http(s)://…, file:PATH or "
      "lavfi:GRAPH";
  for (const auto& [name, accepted] :
       {std::pair{"/dev/video1234", devices}, {"/dev/sda", devices}, {"-x", every}}) {
    const auto result =
        runCommand(program + " -platform offscreen --camera '" + name + "' 2>&1 >/dev/null");
    EXPECT_EQ(result.exitStatus, 2) << name;
    EXPECT_EQ(result.output.rfind("kadrel: --camera: \"" + std::string(name) +
                                      "\" is not a camera; use " + accepted + "\n",
                                  0),
              0u)
        << result.output;
  }
}

TEST(Program, ACameraThatIsNotThereIsNamedAndEndsWithStatusTwo) {
  for (const auto& [name, refusal] :
       {std::pair{"/dev/video249", "There is no camera at /dev/video249"},
        {"file:/missing.mp4", "There is no video file at /missing.mp4"}}) {
    const auto result =
        runCommand(program + " -platform offscreen --camera '" + name + "' 2>&1 >/dev/null");
    EXPECT_EQ(result.exitStatus, 2) << name;
    EXPECT_EQ(result.output, "kadrel: --camera: " + std::string(refusal) + "\n");
  }
}

TEST(Program, StartsWithoutFfmpeg) {
  const auto linked = runCommand("LD_TRACE_LOADED_OBJECTS=1 " + program);
  ASSERT_EQ(linked.exitStatus, 0);
  ASSERT_NE(linked.output.find("libQt6Gui"), std::string::npos) << linked.output;
  for (const char* library : {"libavformat", "libavcodec", "libavdevice", "libswscale"}) {
    EXPECT_EQ(linked.output.find(library), std::string::npos) << library;
  }
}

}  // namespace
}  // namespace kadrel
