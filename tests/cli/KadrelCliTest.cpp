/*
 * Exercises kadrel-cli from the outside: argument lists go in, and exit status, output and files
 * are checked. Many tests call the command in process through runInProcess, which keeps the two
 * output streams apart; those that depend on the environment or a real pipe start the built
 * program through a shell. Pictures are drawn from seeds, so expected pixels can be computed again
 * and compared with what ffmpeg decodes. Tests that switch the language change state of the whole
 * process and have to set it back before they end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <limits>
#include <sstream>

#include "CliRun.h"
#include "cli/Cli.h"
#include "cli/FrameList.h"
#include "format/Png.h"
#include "platform/Files.h"
#include "platform/Translation.h"
#include "support/ScopedEnvironment.h"
#include "video/FlvTestFiles.h"

namespace kadrel::cli {
namespace {

using kadrel::testing::patternFrame;
using kadrel::testing::quoted;
using kadrel::testing::readBytes;
using kadrel::testing::runCommand;
using kadrel::testing::TempFolder;

const std::string program = KADREL_BINARY_DIR "/tools/kadrel-cli";

// Lays out a picture the way ffmpeg writes rawvideo in bgr24, so the two can be compared byte for
// byte. Each pixel gives its low three bytes, lowest first, and loses its top byte: 0xFF112233
// becomes 33 22 11.
std::string bgr(const Bitmap& frame) {
  std::string out;
  for (std::uint32_t p : frame.pixels()) {
    out += {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16)};
  }
  return out;
}

// Gives each test its own temporary folder and helpers that fill it with pictures. The frames
// folder comes into being with the first file written there, so a test that writes none has to
// make it.
class KadrelCliTest : public ::testing::Test {
 protected:
  // Frames capturedFrame1 to capturedFrameN of one size, frame k drawn with seed k.
  void writeFrames(int count, int width, int height) {
    for (int k = 1; k <= count; ++k)
      writeFrame("capturedFrame" + std::to_string(k) + ".png", width, height, k);
  }
  // The name may hold a subfolder, as in "one/capturedFrame1.png". ASSERT_TRUE returns from this
  // helper only: after a failed write the test is marked as failed but runs on.
  void writeFrame(const std::string& name, int width, int height, int seed) {
    ASSERT_TRUE(files.write(frames / name, png::encode(patternFrame(width, height, seed))).ok());
  }

  Files files;
  TempFolder folder;
  // Built from folder, so it has to stay declared after it; members are initialised in the order
  // of declaration.
  std::filesystem::path frames = folder / "frames";
};

// Twelve frames are needed to tell natural order from plain text order, which would put
// capturedFrame10.png right after capturedFrame1.png. The size check shows that notes.txt was left
// out.
TEST_F(KadrelCliTest, FolderFramesComeInNaturalOrderAndOtherFilesAreSkipped) {
  writeFrames(12, 8, 8);
  ASSERT_TRUE(files.write(frames / "notes.txt", "x").ok());
  Status error;
  const auto list = collectFrames({frames.string()}, error);
  ASSERT_TRUE(error.ok());
  ASSERT_EQ(list.size(), 12u);
  for (int k = 1; k <= 12; ++k) {
    EXPECT_EQ(list[k - 1].filename(), "capturedFrame" + std::to_string(k) + ".png");
  }
  collectFrames({(folder / "nowhere").string()}, error);
  EXPECT_NE(error.error().find("nowhere"), std::string::npos);
}

// Takes the built program through a whole render and lets ffmpeg, an independent decoder, judge
// the result. Eleven frames make plain text order go wrong here too, since 10 and 11 would come
// before 2.
TEST_F(KadrelCliTest, RendersAFolderThatFfmpegPlaysInNaturalOrder) {
  writeFrames(11, 40, 30);
  const auto video = folder / "out.flv";
  // Standard error is joined to standard output, so the search for a carriage return covers both
  // streams. The output is captured rather than shown, which is why no progress line may appear.
  const auto result = runCommand(program + " render --fps 10 --workers 3 --out " + quoted(video) +
                                 " " + quoted(frames) + " 2>&1");
  ASSERT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.find('\r'), std::string::npos) << "no progress line off a terminal";
  std::string expected;
  for (int k = 1; k <= 11; ++k) expected += bgr(patternFrame(40, 30, k));
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  // Compared as one string, which covers frame count, order and pixels together. EXPECT_TRUE on
  // the comparison keeps 39600 bytes of raw pixels out of the failure message.
  EXPECT_TRUE(decoded.output == expected);

  const CliRun info = runInProcess({"info", video.string()});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Size: 40 x 30"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Frame rate: 10 fps"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Frames: 11"), std::string::npos) << info.out;
  // Eleven frames at 10 fps last 11 / 10 = 1.1 s: the last one starts at 1.0 s and its own tenth
  // counts too.
  EXPECT_NE(info.out.find("Duration: 1.100 s"), std::string::npos) << info.out;
}

TEST_F(KadrelCliTest, FramesGivenByNameKeepTheirOrder) {
  writeFrames(3, 16, 16);
  const auto video = folder / "listed.flv";
  const CliRun render = runInProcess({"render", "--fps", "5", "--out", video.string(),
                                      (frames / "capturedFrame3.png").string(),
                                      (frames / "capturedFrame1.png").string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_TRUE(decoded.output == bgr(patternFrame(16, 16, 3)) + bgr(patternFrame(16, 16, 1)));
}

// The three plain pictures have different colours, so a swap among them shows as well. With no
// --workers given, the render runs with its default count.
TEST_F(KadrelCliTest, FramesDecodedOutOfTurnAreStillCodedInOrder) {
  // The first frame takes longest to decode, so with several decoders later ones come first.
  const std::vector<Bitmap> pictures = {
      patternFrame(480, 320, 1), Bitmap(480, 320, true, 0xFF112233),
      Bitmap(480, 320, true, 0xFF445566), Bitmap(480, 320, true, 0xFF778899),
      patternFrame(480, 320, 5)};
  std::string expected;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const auto name = "capturedFrame" + std::to_string(k + 1) + ".png";
    ASSERT_TRUE(files.write(frames / name, png::encode(pictures[k], 9)).ok());
    expected += bgr(pictures[k]);
  }
  const auto video = folder / "order.flv";
  const CliRun render =
      runInProcess({"render", "--fps", "30", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const auto decoded =
      runCommand("ffmpeg -v error -i " + quoted(video) + " -f rawvideo -pix_fmt bgr24 -");
  EXPECT_TRUE(decoded.output == expected);
}

// A bad frame fails the render and a rate the video cannot hold is refused; the video the user had
// under that name stays as it was, with no partial file beside it.
TEST_F(KadrelCliTest, AFailedRenderKeepsTheVideoThatWasThere) {
  struct Case {
    std::string fps;
    bool badFrame;
    int status;
    const char* mentions;
  };
  for (const Case& c : {Case{"30", true, 1, "Cannot read frame 2"},
                        Case{"0.05", false, 2, "--fps needs a frame rate from 0.1 to 1000"}}) {
    SCOPED_TRACE(c.mentions);
    // Written anew for each case, because the first one leaves a broken capturedFrame2.png; in the
    // second the rate has to be the only thing wrong.
    writeFrames(4, 16, 16);
    if (c.badFrame) {
      ASSERT_TRUE(files.write(frames / "capturedFrame2.png", "not a picture").ok());
    }
    const auto video = folder / "keep.flv";
    ASSERT_TRUE(files.write(video, "the video the user had").ok());
    const CliRun render =
        runInProcess({"render", "--fps", c.fps, "--out", video.string(), frames.string()});
    EXPECT_EQ(render.status, c.status);
    EXPECT_NE(render.err.find(c.mentions), std::string::npos) << render.err;
    EXPECT_EQ(files.read(video).value_or(""), "the video the user had");
    EXPECT_EQ(files.removePartials(folder.path()), 0);
  }
}

// Frames of another size than the first are padded with black or cut, as in the app, with one
// warning that names the first of them.
TEST_F(KadrelCliTest, FramesOfAnotherSizeArePaddedOrCutWithOneWarning) {
  writeFrames(4, 16, 16);
  // Overwrites two of the four frames written above: one is wider than the first, one smaller both
  // ways, so cutting and padding are both tried.
  writeFrame("capturedFrame2.png", 20, 16, 2);
  writeFrame("capturedFrame3.png", 8, 8, 3);
  const auto video = folder / "mixed.flv";
  const CliRun render =
      runInProcess({"render", "--fps", "30", "--out", video.string(), frames.string()});
  ASSERT_EQ(render.status, 0) << render.err;
  const std::string warning = "kadrel-cli render: warning: frame 2 (" +
                              (frames / "capturedFrame2.png").string() +
                              ") is 20 x 16 pixels, not 16 x 16 like the first";
  EXPECT_NE(render.err.find(warning), std::string::npos) << render.err;
  // Searches on from one character after the start of the first "warning". Frame 3 also has
  // another size, so a warning for each odd frame would be found here.
  EXPECT_EQ(render.err.find("warning", render.err.find("warning") + 1), std::string::npos)
      << "one warning only:\n"
      << render.err;
  const auto decoded = runCommand("ffmpeg -v error -i " + quoted(video) +
                                  " -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
  ASSERT_EQ(decoded.exitStatus, 0);
  // Four frames of 16 x 16 pixels at 3 bytes make 3072 bytes, the total expected when each frame
  // has the size of the first. The offsets below count in frames of 768 bytes.
  ASSERT_EQ(decoded.output.size(), 4u * 16 * 16 * 3);
  // Frame 3 (8 x 8) is black outside its pixels; frame 2 is cut to its left 16 columns.
  const std::string third = decoded.output.substr(2 * 16 * 16 * 3, 16 * 16 * 3);
  // Byte 15 * 16 * 3 = 720 starts the last of the 16 rows. A picture of 8 rows does not reach it,
  // so all 48 bytes of that row have to be zero.
  EXPECT_EQ(third.substr(15 * 16 * 3), std::string(16 * 3, '\0'));
  const Bitmap second = patternFrame(20, 16, 2);
  // Only the first pixel is compared: it matches if the cut keeps the left edge, whereas a centred
  // picture would start with its column 2, from (20 - 16) / 2.
  EXPECT_EQ(decoded.output.substr(16 * 16 * 3, 3), bgr(second).substr(0, 3));
}

// Each case must end with status 2, the given reason on standard error and nothing on standard
// output. After all have run, the paths they named are checked for harm.
TEST_F(KadrelCliTest, WrongUseIsRefusedWithItsReasonAndStatusTwo) {
  writeFrames(1, 8, 8);
  const std::string out = (folder / "u.flv").string();
  const std::string frame = (frames / "capturedFrame1.png").string();
  // Render writes into a FIFO only once a reader holds it; holding one turns a missed check
  // into a failed case rather than a hang.
  const std::string fifo = (folder / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // With O_NONBLOCK the open returns at once although nobody writes to the FIFO yet; without it
  // the test would wait here.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A device node of the test's own (the null device), so that a missed check harms no node of
  // the system.
  const std::string device = (folder / "null").string();
  // Making a device node usually takes root rights. Where it fails, the case for it is left out
  // and the rest still runs.
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  const std::string storage = (folder / "storage").string();
  // Where a capture would go if an empty --storage-root were taken for no choice.
  const std::string fallback = (folder / "fallback").string();
  // Belongs to the whole process, so it is removed at the end. The checks from here on are EXPECT,
  // which do not leave the test early and skip that.
  ASSERT_EQ(::setenv("KADREL_STORAGE_ROOT", fallback.c_str(), 1), 0);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Several numbers lie just past a limit, such as 257 for a highest count of 256 and 100000 for
  // 99999. nan gets its own case because each ordered comparison with it is false, so a test for
  // too small or too large alone would let it through. Some reasons include the line break, which
  // fixes where the message ends.
  std::vector<Case> cases = {
      Case{{}, "kadrel-cli: A subcommand is required.\nKadrel's time-lapse tools"},
      Case{{"paint"}, "kadrel-cli: unknown command 'paint'."},
      Case{{"--paint"}, "kadrel-cli: unknown option '--paint'."},
      Case{{"render", "--fps", "0", "--out", out, frame},
           "kadrel-cli render: --fps needs a frame rate from 0.1 to 1000, not '0'.\n"
           "Usage: kadrel-cli render [OPTIONS] frames...\n"
           "Run 'kadrel-cli render --help' for the options.\n"},
      Case{{"render", "--fps", "1e-300", "--out", out, frame},
           "--fps needs a frame rate from 0.1 to 1000, not '1e-300'."},
      Case{{"render", "--fps", "nan", "--out", out, frame},
           "--fps needs a frame rate from 0.1 to 1000, not 'nan'."},
      Case{{"render", "--fps", "inf", "--out", out, frame},
           "--fps needs a frame rate from 0.1 to 1000, not 'inf'."},
      Case{{"render", "--fps", "1000.5", "--out", out, frame},
           "--fps needs a frame rate from 0.1 to 1000, not '1000.5'."},
      Case{{"render", "--fps", "30fps", "--out", out, frame},
           "--fps needs a frame rate from 0.1 to 1000, not '30fps'."},
      Case{{"render", "--level", "10", "--out", out, frame},
           "--level needs a level from 0 to 9, not '10'."},
      Case{{"render", "--workers", "0", "--out", out, frame},
           "--workers needs a count from 1 to 256, not '0'."},
      Case{{"render", "--workers", "257", "--out", out, frame},
           "--workers needs a count from 1 to 256, not '257'."},
      Case{{"render", "--fps", "30", frame}, "kadrel-cli render: --out is required."},
      Case{{"render", "--out", out}, "kadrel-cli render: frames is required."},
      Case{{"render", "--out", "", frame},
           "kadrel-cli render: --out needs the name of the video file to write.\n"},
      Case{{"render", "--out", frames.string(), frame},
           "--out '" + frames.string() + "' is a folder, not a video file"},
      Case{{"render", "--out", fifo, frame}, "--out '" + fifo + "' is a FIFO, not a video file"},
      Case{{"render", "--out", frames.string(), "--format", "png-sequence", frame},
           "kadrel-cli render: --out '" + frames.string() +
               "' exists; a PNG sequence goes into a new folder.\n"},
      Case{{"render", "--out", frame, frame},
           "kadrel-cli render: --out names one of the frames; choose another file."},
      Case{{"info"}, "kadrel-cli info: video is required."},
      Case{{"info", out, out}, "kadrel-cli info: The following argument was not expected"},
      Case{{"completion", "zsh"}, "kadrel-cli completion: shell needs bash, not 'zsh'.\n"},
      Case{{"completion"}, "kadrel-cli completion: shell is required."},
      Case{{"capture", "--camera", "test", "--storage-root", storage},
           "kadrel-cli capture: --every is needed."},
      Case{{"capture", "--every", "soon", "--storage-root", storage},
           "--every needs a duration such as 10s, 5m, 8h or 1h30m, not 'soon': it does not start "
           "with a number."},
      Case{{"capture", "--every", "0s", "--storage-root", storage},
           "--every needs 1s to 1666h39m, not '0s'."},
      Case{{"capture", "--every", "5s", "--frames", "100000", "--storage-root", storage},
           "--frames needs a count from 1 to 99999, not '100000'."},
      Case{{"capture", "--every", "5s", "--frames", "2", "--for", "10s", "--storage-root", storage},
           "kadrel-cli capture: Give either --frames or --for, not both."},
      Case{{"capture", "--every", "5s", "--resolution", "big", "--storage-root", storage},
           "--resolution needs WIDTHxHEIGHT, not 'big'."},
      Case{{"capture", "--camera", "test", "--every", "5s", "--frames", "1", "--storage-root", ""},
           "--storage-root needs a folder, not an empty text."},
      Case{{"capture", "--camera", "/etc/passwd", "--every", "5s", "--storage-root", storage},
           "kadrel-cli capture: --camera: \"/etc/passwd\" is not a camera; use auto, test, none, "
           "/dev/video0 to /dev/video255, rtsp://…, http(s)://…, file:PATH or lavfi:GRAPH."},
  };
  if (haveDevice) {
    cases.push_back({{"render", "--out", device, frame},
                     "--out '" + device + "' is a device, not a video file; give a file name."});
  }
  for (const Case& c : cases) {
    const CliRun result = runInProcess(c.args);
    // Labels a failure with the command and its last argument. The empty list has neither, and
    // back() on it would be undefined behaviour.
    const std::string words = c.args.empty() ? "" : c.args[0] + " " + c.args.back();
    EXPECT_EQ(result.status, 2) << words << "\n" << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << words << "\n" << result.err;
    EXPECT_EQ(result.out, "") << words;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
  // The case that gives one frame as its own output must leave that picture intact.
  EXPECT_EQ(readBytes(frame), png::encode(patternFrame(8, 8, 1)));
  EXPECT_TRUE(!haveDevice || std::filesystem::is_character_file(device));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  ::close(reader);
  EXPECT_FALSE(std::filesystem::exists(storage));
  EXPECT_FALSE(std::filesystem::exists(fallback));
  ::unsetenv("KADREL_STORAGE_ROOT");
}

// Both limits belong to the range. Reading the rate back through info also shows that it is
// printed as it was given, 0.1 and not a rounded neighbour.
TEST_F(KadrelCliTest, RatesAtTheEdgesAreAccepted) {
  writeFrames(2, 8, 8);
  for (const char* fps : {"0.1", "1000"}) {
    const auto video = folder / (std::string(fps) + ".flv");
    const CliRun render =
        runInProcess({"render", "--fps", fps, "--out", video.string(), frames.string()});
    ASSERT_EQ(render.status, 0) << render.err;
    const CliRun info = runInProcess({"info", video.string()});
    EXPECT_NE(info.out.find(std::string("Frame rate: ") + fps + " fps"), std::string::npos)
        << info.out;
  }
}

TEST(KadrelCliHelp, VersionIsPrintedOnStandardOutputWithStatusZero) {
  const CliRun version = runInProcess({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')),
            std::string("kadrel-cli ") + KADREL_VERSION_LABEL);
  EXPECT_NE(version.out.find("License GPL-3.0-or-later"), std::string::npos) << version.out;
  EXPECT_EQ(version.err, "");
  EXPECT_NE(std::string(KADREL_VERSION_LABEL).find('.'), std::string::npos);
}

TEST(KadrelCliHelp, HelpIsPrintedOnStandardOutputWithStatusZero) {
  struct Case {
    const char* words;
    const char* says;
  };
  for (const Case& c :
       {Case{"--help", "Usage: kadrel-cli [OPTIONS] SUBCOMMAND"}, Case{"-h", "capture"},
        // Off a terminal the help is 80 columns wide, its texts wrapped at blanks.
        Case{"render --help",
             "\n  --out OUTPUT REQUIRED       The video to write, or for png-sequence the new\n"
             "                              folder. An existing file of this name is replaced\n"},
        Case{"render --help",
             "--fps RATE=30               Frames per second of the video, "
             "from 0.1 to 1000"},
        Case{"info -h", "Usage: kadrel-cli info [OPTIONS] video"},
        Case{"capture --help", "--resume tempCaptured_N"}}) {
    // COLUMNS is removed since a width inherited from the caller would move the line breaks
    // expected above.
    const std::string command = "env -u COLUMNS " + program + " " + c.words;
    // The order of the redirections matters: standard error first takes over the pipe, then
    // standard output is dropped. The other way round both would vanish.
    const auto help = runCommand(command + " 2>&1 >/dev/null");
    EXPECT_EQ(help.exitStatus, 0) << c.words;
    EXPECT_EQ(help.output, "") << c.words << ": nothing on standard error";
    const auto shown = runCommand(command);
    EXPECT_NE(shown.output.find(c.says), std::string::npos) << c.words << "\n" << shown.output;
  }
}

TEST(KadrelCliHelp, HelpIsWrappedToTheWidthColumnsGives) {
  for (const char* words : {"--help", "capture --help", "upload --help", "share --help"}) {
    const auto help = runCommand("COLUMNS=60 " + program + " " + words);
    ASSERT_EQ(help.exitStatus, 0) << words;
    std::istringstream lines(help.output);
    // Lengths are counted in bytes, so a letter outside ASCII would count as more than one column.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 60u) << line;
  }
  const auto capture = runCommand("COLUMNS=60 " + program + " capture --help");
  // Option texts start at column 30, which leaves 30 of the 60 columns. "Folder that holds the
  // media" takes 27, so the next word, "folder", goes to the following line.
  EXPECT_NE(capture.output.find("\n  --storage-root DIR          Folder that holds the media\n"
                                "                              folder \"Kadrel\" (default the\n"
                                "                              documents folder; env\n"
                                "                              KADREL_STORAGE_ROOT)\n"),
            std::string::npos)
      << capture.output;
}

TEST(KadrelCliHelp, CompletionPrintsTheBashScript) {
  const CliRun completion = runInProcess({"completion", "bash"});
  EXPECT_EQ(completion.status, 0);
  EXPECT_EQ(completion.err, "");
  EXPECT_EQ(completion.out.rfind("# bash completion for kadrel-cli", 0), 0u) << completion.out;
  EXPECT_NE(completion.out.find("\ncomplete -F _kadrel_cli kadrel-cli\n"), std::string::npos);
}

// An FLV header and an onMetaData script tag holding the given numbers, and no frames.
std::string videoWithMetadata(const std::vector<std::pair<std::string, double>>& numbers) {
  // Writes the lowest bytes of value, highest first, as FLV and its script data store numbers:
  // bigEndian(10, 2) gives 00 0A.
  auto bigEndian = [](std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
    return out;
  };
  // A string marker with the length 10 and the name, then the marker of an array with its entry
  // count in four bytes.
  std::string script =
      "\x02" + bigEndian(10, 2) + "onMetaData" + "\x08" + bigEndian(numbers.size(), 4);
  for (const auto& [name, value] : numbers) {
    // Each entry is a name with its length, then the number marker and the eight bytes of the
    // double. The marker is zero, so it is added as a single character; as a string literal it
    // would end at once and add nothing.
    script +=
        bigEndian(name.size(), 2) + name + '\0' + bigEndian(std::bit_cast<std::uint64_t>(value), 8);
  }
  // An empty name followed by 09 closes the array.
  script += bigEndian(0, 2) + "\x09";
  // The file header says version 1, video and a length of 9, and a zero PreviousTagSize follows.
  // Then comes the script tag, type 0x12: data size, seven zero bytes for timestamp and stream
  // number, the data, and the tag's full length, with 11 for its header.
  return std::string("FLV\x01\x01", 5) + bigEndian(9, 4) + bigEndian(0, 4) + "\x12" +
         bigEndian(script.size(), 3) + std::string(7, '\0') + script +
         bigEndian(11 + script.size(), 4);
}

TEST_F(KadrelCliTest, InfoNamesTheDamageAndWhereItIs) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Used unchanged as the first case, which shows that the builder makes a file info accepts; the
  // two spoilt copies below differ from it in one byte each.
  const std::string sound =
      videoWithMetadata({{"width", 64}, {"height", 48}, {"framerate", 25}, {"duration", 2}});
  std::string badVersion = sound;
  badVersion[3] = 2;
  std::string badTagSize = sound;
  // The first PreviousTagSize fills bytes 9 to 12, so setting byte 12 turns 0 into 1 although no
  // tag comes before it.
  badTagSize[12] = 1;
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* says;
  };
  for (const Case& c : {
           Case{"sound.flv", sound, 0, "Size: 64 x 48\nFrame rate: 25 fps\nFrames: 0\n"},
           Case{"nan.flv", videoWithMetadata({{"framerate", nan}}), 1,
                "nan.flv: Damaged metadata: framerate is nan."},
           Case{"negative.flv", videoWithMetadata({{"framerate", 25}, {"duration", -4}}), 1,
                "negative.flv: Damaged metadata: duration is -4."},
           Case{"infinite.flv", videoWithMetadata({{"width", inf}}), 1,
                "infinite.flv: Damaged metadata: width is inf."},
           Case{"short.flv", "FLV\x01", 1,
                "short.flv: The file is cut short inside the FLV header at byte 4."},
           Case{"gif.flv", "GIF89a and more", 1,
                "gif.flv: Not an FLV file: no FLV header at byte 0."},
           Case{"empty.flv", "", 1, "empty.flv: Not an FLV file: no FLV header at byte 0."},
           Case{"version.flv", badVersion, 1, "version.flv: Unknown FLV version 2 at byte 3."},
           Case{"tagsize.flv", badTagSize, 1,
                "tagsize.flv: Damaged file: PreviousTagSize 1, the tag was 0 bytes at byte 9."},
       }) {
    ASSERT_TRUE(files.write(folder / c.name, c.bytes).ok());
    const CliRun info = runInProcess({"info", (folder / c.name).string()});
    EXPECT_EQ(info.status, c.status) << c.name;
    // Success is reported on standard output, damage on standard error; the search goes to the
    // stream that belongs to the expected status.
    EXPECT_NE((c.status == 0 ? info.out : info.err).find(c.says), std::string::npos)
        << c.name << "\n"
        << info.out << info.err;
  }
}

TEST_F(KadrelCliTest, SpeaksTheChosenLanguageWithItsPluralForms) {
  // A folder inside frames with a single picture gives the singular, "1 Bild"; two pictures give
  // "2 Bilder".
  writeFrame("one/capturedFrame1.png", 8, 8, 1);
  writeFrames(2, 8, 8);
  ASSERT_TRUE(files.write(folder / "short.flv", "FLV\x01").ok());
  const std::string bad = (folder / "bad.png").string();
  ASSERT_TRUE(files.write(bad, "not a picture").ok());
  const std::string absent = "file:" + (folder / "absent.mp4").string();
  const std::string one = (folder / "one.flv").string();
  const std::string two = (folder / "two.flv").string();
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"render", "--out", one, (frames / "one").string()},
       "1 Bild nach " + one + " geschrieben\n",
       ""},
      {{"render", "--out", two, (frames / "capturedFrame1.png").string(),
        (frames / "capturedFrame2.png").string()},
       "2 Bilder nach " + two + " geschrieben\n",
       ""},
      {{"info", frames.string()},
       "",
       "kadrel-cli info: " + frames.string() + " ist ein Ordner, keine Videodatei.\n"},
      {{"info", (folder / "short.flv").string()},
       "",
       "kadrel-cli info: " + (folder / "short.flv").string() +
           ": Die Datei endet mitten im FLV-Kopf bei Byte 4.\n"},
  };
  std::vector<CliRun> runs;
  {
    const ScopedEnvironment german("LANGUAGE", "de");
    startTranslation();
    for (const Case& c : cases) runs.push_back(runInProcess(c.args));
    runs.push_back(runInProcess({"paint"}));
    runs.push_back(runInProcess({"render", "--out", (folder / "bad.flv").string(), bad}));
    runs.push_back(runInProcess({"plan", "--every", "5s", "--for", "1m", "--camera", absent}));
  }
  // Later tests in this process expect English, so the message locale goes back to C and
  // translation is started again. LANGUAGE itself was put back at the end of the block.
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_EQ(runs[k].out, cases[k].out) << cases[k].args[0];
    EXPECT_EQ(runs[k].err, cases[k].err) << cases[k].args[0];
  }
  // The three runs added after the table sit at this index and the two that follow, in the order
  // in which they were pushed.
  const std::size_t refusals = std::size(cases);
  EXPECT_EQ(runs[refusals].err.rfind("kadrel-cli: unbekannter Befehl 'paint'.\n", 0), 0u)
      << runs[refusals].err;
  EXPECT_NE(runs[refusals + 1].err.find("Bild 1 (" + bad +
                                        ") ist nicht lesbar: kein lesbares PNG-Bild. Prüfen Sie, "
                                        "ob es eine PNG-Datei ist."),
            std::string::npos)
      << runs[refusals + 1].err;
  // substr(5) removes "file:", as the message names the path alone.
  EXPECT_EQ(
      runs[refusals + 2].err.rfind(
          "kadrel-cli plan: --camera: Unter " + absent.substr(5) + " gibt es keine Videodatei.", 0),
      0u)
      << runs[refusals + 2].err;
}

// The first line of what went wrong, or of the help, in English and in German: CLI11's own
// words are said anew by the kind of problem, with the names it carries.
TEST_F(KadrelCliTest, SaysTheParsersProblemsAndTheHelpsHeadingsInTheChosenLanguage) {
  struct Case {
    std::vector<std::string> args;
    std::string english;
    std::string german;
  };
  // Covers one unexpected argument and several, since the two take different sentences. The
  // leftovers are expected as "two one", the reverse of the command line.
  const Case refusals[] = {
      {{}, "kadrel-cli: A subcommand is required.", "kadrel-cli: Ein Befehl ist nötig."},
      {{"info"}, "kadrel-cli info: video is required.", "kadrel-cli info: video ist nötig."},
      {{"render", "--out"},
       "kadrel-cli render: --out: 1 required OUTPUT missing.",
       "kadrel-cli render: --out: 1 nötige Angabe OUTPUT fehlt."},
      {{"render", "--bogus", "--out", "x.flv", "f"},
       "kadrel-cli render: The following argument was not expected: --bogus.",
       "kadrel-cli render: Das folgende Argument war nicht erwartet: --bogus."},
      {{"plan", "--every", "5s", "--for", "1m", "one", "two"},
       "kadrel-cli plan: The following arguments were not expected: two one.",
       "kadrel-cli plan: Die folgenden Argumente waren nicht erwartet: two one."},
  };
  const auto firstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  for (const bool german : {false, true}) {
    // English is tried with LANGUAGE given no value rather than an empty one. The optional is
    // spelled out because "de" and nullopt alone have no common type for the conditional.
    const ScopedEnvironment language("LANGUAGE",
                                     german ? std::optional<std::string>("de") : std::nullopt);
    startTranslation();
    for (const Case& c : refusals) {
      const CliRun run = runInProcess(c.args);
      EXPECT_EQ(run.status, exitUsage);
      EXPECT_EQ(firstLine(run.err), german ? c.german : c.english);
    }
    // The leading line break in the expected text shows that the usage starts a line of its own.
    const CliRun refused = runInProcess({"render", "--out"});
    EXPECT_NE(refused.err.find(german ? "\nAufruf: kadrel-cli render [OPTIONEN] frames...\n"
                                      : "\nUsage: kadrel-cli render [OPTIONS] frames...\n"),
              std::string::npos)
        << refused.err;
    const CliRun help = runInProcess({"--help"});
    for (const std::string& heading :
         german
             ? std::vector<std::string>{"\nAufruf: kadrel-cli [OPTIONEN] BEFEHL\n", "\nOptionen:\n",
                                        "Diese Hilfe ausgeben und beenden\n", "\nBefehle:\n"}
             : std::vector<std::string>{"\nUsage: kadrel-cli [OPTIONS] SUBCOMMAND\n",
                                        "\nOptions:\n", "Print this help message and exit\n",
                                        "\nSubcommands:\n"}) {
      EXPECT_NE(help.out.find(heading), std::string::npos) << heading << help.out;
    }
    const CliRun renderHelp = runInProcess({"render", "--help"});
    EXPECT_NE(renderHelp.out.find(german ? "Diese Hilfe ausgeben und beenden\n"
                                         : "Print this help message and exit\n"),
              std::string::npos)
        << renderHelp.out;
  }
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
}

TEST_F(KadrelCliTest, InfoRefusesWhatIsNotAVideoFile) {
  // No picture is written in this test, so nothing else would make the folder that the first case
  // names.
  ASSERT_TRUE(files.makeFolder(frames).ok());
  struct Case {
    std::string path;
    std::string says;
  };
  // The command line is well formed, so these end with status 1 rather than 2. /dev/zero has no
  // end; it has to be refused by its kind, since reading it through would not finish.
  for (const Case& c :
       {Case{frames.string(),
             "kadrel-cli info: " + frames.string() + " is a folder, not a video file.\n"},
        Case{"/dev/zero", "kadrel-cli info: /dev/zero is a device, not a video file.\n"},
        Case{(folder / "absent.flv").string(), "kadrel-cli info: cannot open " +
                                                   (folder / "absent.flv").string() +
                                                   ". Check the file name.\n"}}) {
    const CliRun info = runInProcess({"info", c.path});
    EXPECT_EQ(info.status, 1) << c.path;
    EXPECT_EQ(info.err, c.says);
    EXPECT_EQ(info.out, "");
  }
}

}  // namespace
}  // namespace kadrel::cli
