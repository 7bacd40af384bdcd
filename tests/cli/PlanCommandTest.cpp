/*
 * Runs the plan subcommand inside the test process and compares its exit status, standard output
 * and standard error with exact text. Free disk space and the day's light would make the output
 * vary, so the tests fix the time zone, start date, place and frame size, and cut out the parts
 * that depend on the disk. One test also runs capture on the same steady camera and checks that
 * the plan's estimate agrees with the file that capture writes. The others go through tables of
 * cases: windows of the day, a translated run, and words that must be refused with their reason.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <sstream>

#include "CliRun.h"
#include "platform/Files.h"
#include "platform/Translation.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {
namespace {

// No test reaches the machine's system bus.
const ScopedEnvironment noSystemBus("DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=/nonexistent/kadrel-system-bus");
// A camera whose every picture is the same, so that a plan and a capture code the same frame.
const std::string kSteadyCamera = "lavfi:color=c=0x336699:size=320x240:rate=10";

// Joins the fixed words of a command and the words of one table row into a single command line.
// The first list is taken by value, so the caller's copy stays as it was.
CliRun run(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return runInProcess(words);
}

// Splits on newlines and drops them. A final newline adds no empty line and empty text gives an
// empty list, so the size of the result is the number of lines printed.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The expected numbers follow from the words: 8h at one frame every 10s is 2880 frames, and 2880 /
// 30 is 96 s, or 1m36s. A frame of 1080x720 at 2 bytes a pixel is 1555200 bytes, printed as 1.5 MB
// in units of 1024, and 2880 of them make 4.2 GB.
TEST(PlanCommand, WithoutACameraUsesATypicalFrameAndWarnsWhenTheFramesWillNotFit) {
  // /proc has no free space at all.
  const CliRun full =
      runInProcess({"plan", "--every", "10s", "--for", "8h", "--fps", "30", "--resolution",
                    "1080x720", "--camera", "none", "--storage-root", "/proc/self"});
  // Too little room is only a warning: the text goes to standard error, while the status stays
  // exitOk and the plan is still printed in full.
  EXPECT_EQ(full.status, exitOk) << full.err;
  EXPECT_EQ(full.out,
            "a typical frame of 1080x720: 1.5 MB as PNG (2 bytes a pixel; --camera none)\n"
            "2880 frames, 1m36s of video at 30 fps\n"
            "4.2 GB for the frames at 1.5 MB a frame; 0 Mb free in /proc/self/Kadrel\n");
  EXPECT_EQ(full.err,
            "kadrel-cli plan: The frames will not fit: 4.2 GB needed, 0 Mb free in "
            "/proc/self/Kadrel\n");

  // A real folder has an amount of free space nobody can predict, so the storage line is checked
  // only at its start and its end. The rest is fixed: 60 frames at 12.5 fps last 4.8 s, and 320 x
  // 240 x 2 is 153600 bytes, or 150.0 KB, which makes 8.8 MB for 60.
  TempDir root;
  const CliRun room =
      runInProcess({"plan", "--every", "1m", "--for", "1h", "--fps", "12.5", "--resolution",
                    "320x240", "--camera", "none", "--storage-root", root.path().string()});
  EXPECT_EQ(room.status, exitOk) << room.err;
  EXPECT_EQ(room.err, "");
  const auto lines = linesOf(room.out);
  // An ASSERT, because the checks below index into the list and a shorter output would be read
  // past its end.
  ASSERT_EQ(lines.size(), 3u) << room.out;
  EXPECT_EQ(lines[1], "60 frames, 4.8s of video at 12.5 fps");
  EXPECT_TRUE(lines[2].starts_with("8.8 MB for the frames at 150.0 KB a frame; ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" free in " + (root.path() / "Kadrel").string())) << lines[2];
}

// Plan and capture get the same camera, interval and size but separate storage roots, so neither
// finds anything the other left behind. The size asked for differs from the camera's own 320x240,
// so the first line has to name the requested one.
TEST(PlanCommand, MeasuresAFrameOfTheCameraCodedAsACaptureCodesItAndCaptureSaysTheSame) {
  TempDir planRoot;
  const CliRun plan = run({"plan", "--camera", kSteadyCamera, "--every", "1s", "--for", "2s",
                           "--resolution", "360x240", "--storage-root", planRoot.path().string()},
                          {});
  ASSERT_EQ(plan.status, exitOk) << plan.err;
  TempDir captureRoot;
  const CliRun capture =
      run({"capture", "--camera", kSteadyCamera, "--every", "1s", "--frames", "2", "--resolution",
           "360x240", "--storage-root", captureRoot.path().string()},
          {});
  ASSERT_EQ(capture.status, exitOk) << capture.err;

  const auto frame =
      captureRoot.path() / "Kadrel" / "tmp" / "tempCaptured_1" / "capturedFrame1.png";
  // The size of the file on disk is the reference: the byte count in the plan's first line must
  // equal it exactly, not just after rounding to KB.
  const std::uint64_t frameBytes = Files().size(frame);
  ASSERT_GT(frameBytes, 0u);
  const auto planned = linesOf(plan.out);
  ASSERT_EQ(planned.size(), 3u) << plan.out;
  EXPECT_TRUE(planned[0].starts_with("one frame of 360x240 from " + kSteadyCamera + ": "))
      << planned[0];
  EXPECT_TRUE(planned[0].ends_with(" (" + std::to_string(frameBytes) + " bytes) as PNG"))
      << planned[0];
  // 2s at one frame a second is 2 frames, and 2 / 30 is 0.067 s, which is rounded to 0.1.
  EXPECT_EQ(planned[1], "2 frames, 0.1s of video at 30 fps");

  // The capture prints the same estimate right after its first frame.
  const auto captured = linesOf(capture.out);
  // At least four lines are needed: the first frame, the two lines of the estimate, and the second
  // frame.
  ASSERT_GE(captured.size(), 4u) << capture.out;
  EXPECT_TRUE(captured[0].starts_with("frame 1 ")) << captured[0];
  EXPECT_EQ(captured[1], planned[1]);
  // Keeps the line up to the "; ", which is the space needed. What follows is the free space and
  // the folder, and these differ between the two runs.
  const auto storage = [](const std::string& line) { return line.substr(0, line.find("; ")); };
  EXPECT_EQ(storage(captured[2]), storage(planned[2]));
  EXPECT_TRUE(captured[2].ends_with(" free in " + (captureRoot.path() / "Kadrel").string()))
      << captured[2];
  EXPECT_TRUE(captured[3].starts_with("frame 2 ")) << captured[3];
}

// Madrid over the end of summer time, where the published sunrise and sunset are 08:34-19:23,
// 08:35-19:22, 07:36-18:21 and 07:37-18:19; and Tromsø in polar night and in midnight sun.
TEST(PlanCommand, WithAWindowFromTheSunCountsTheFramesDayByDay) {
  // The lines of a case hold only the day lines and the total; the loop removes the first and last
  // printed lines before it compares.
  struct Case {
    const char* zone;
    std::vector<std::string> words;
    std::vector<std::string> lines;
  };
  // Madrid's counts come out when the frames of a day start at its opening: on 24 October 08:05,
  // 08:35 and so on to 19:35 make 24, where full half hours would give 23. The 72h are elapsed
  // time, so with the clocks set back they end at 11:00 on the 26th, leaving 07:07 to 10:37, or 8
  // frames. In Berlin the closing time is not counted: 21 June has 00:00, 01:00, 22:00 and 23:00.
  const std::vector<Case> cases = {
      {"Europe/Madrid",
       {"--every", "30m", "--for", "72h", "--between", "sunrise-30m-sunset+15m", "--location",
        "40.4168,-3.7038", "--from", "2026-10-23 12:00"},
       {"2026-10-23  08:04-19:38  16 frames", "2026-10-24  08:05-19:37  24 frames",
        "2026-10-25  07:06-18:35  23 frames", "2026-10-26  07:07-18:34  8 frames",
        "71 frames, 2.4s of video at 30 fps"}},
      {"Europe/Oslo",
       {"--every", "1h", "--for", "48h", "--between", "sunrise-sunset", "--location", "69.65,18.96",
        "--from", "2026-12-20 00:00"},
       {"2026-12-20  polar night, no window  0 frames",
        "2026-12-21  polar night, no window  0 frames", "0 frames, 0s of video at 30 fps"}},
      {"Europe/Oslo",
       {"--every", "1h", "--for", "48h", "--between", "sunrise-sunset", "--location", "69.65,18.96",
        "--from", "2026-06-20 12:00"},
       {"2026-06-20  midnight sun, all day  12 frames",
        "2026-06-21  midnight sun, all day  24 frames",
        "2026-06-22  midnight sun, all day  12 frames", "48 frames, 1.6s of video at 30 fps"}},
      // A clock window across midnight gives each day the frames that fall in it.
      {"Europe/Berlin",
       {"--every", "1h", "--for", "48h", "--between", "22:00-02:00", "--from", "2026-06-20 12:00"},
       {"2026-06-20  22:00-02:00  2 frames", "2026-06-21  22:00-02:00  4 frames",
        "2026-06-22  22:00-02:00  2 frames", "8 frames, 0.3s of video at 30 fps"}},
  };
  for (const Case& c : cases) {
    // The zone has to be set before the command runs, since --from, the sun's times and the
    // division into days are all local. It holds for one pass of the loop.
    const ScopedEnvironment zone("TZ", c.zone);
    TempDir root;
    const CliRun result =
        run({"plan", "--camera", "none", "--storage-root", root.path().string()}, c.words);
    ASSERT_EQ(result.status, exitOk) << result.err;
    auto lines = linesOf(result.out);
    // The two extra lines are the typical frame at the top and the storage line at the bottom. The
    // latter names free space and a temporary folder, so it cannot stand in the table.
    ASSERT_EQ(lines.size(), c.lines.size() + 2) << result.out;
    lines.erase(lines.begin());
    lines.pop_back();
    EXPECT_EQ(lines, c.lines) << c.zone;
  }
}

// The day lines count in the chosen language, one form for one frame and one for the others.
TEST(PlanCommand, CountsTheFramesOfEachDayInTheChosenLanguage) {
  // An interval of 3h in a window of four hours gives both word forms: 22:00 alone on the 20th,
  // 01:00 and 22:00 on the 21st, 01:00 alone on the 22nd.
  const ScopedEnvironment zone("TZ", "Europe/Berlin");
  CliRun result;
  {
    const ScopedEnvironment german("LANGUAGE", "de");
    // Called after LANGUAGE is set, so that the translation is started with German as the choice.
    startTranslation();
    TempDir root;
    result = run({"plan", "--camera", "none", "--storage-root", root.path().string()},
                 {"--every", "3h", "--for", "48h", "--between", "22:00-02:00", "--from",
                  "2026-06-20 12:00"});
  }
  // The locale and the translation are set up again before the first ASSERT. A failing ASSERT
  // returns from the test at once and would skip these steps, and later tests share the process.
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
  ASSERT_EQ(result.status, exitOk) << result.err;
  const auto lines = linesOf(result.out);
  ASSERT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
            (std::vector<std::string>{"2026-06-20  22:00-02:00  1 Bild",
                                      "2026-06-21  22:00-02:00  2 Bilder",
                                      "2026-06-22  22:00-02:00  1 Bild"}))
      << result.out;
}

TEST(PlanCommand, RefusesWhatItCannotReadAndSaysWhy) {
  struct Case {
    std::vector<std::string> words;
    std::string says;
  };
  // Some rows cannot be parsed, such as '10' without a unit or '1m1h' with its units out of order.
  // Others are well formed but out of range, such as '0s', or name a day that does not exist, such
  // as 30 February.
  const std::vector<Case> cases = {
      {{"plan", "--for", "8h"}, "kadrel-cli plan: --every is required."},
      {{"plan", "--every", "10", "--for", "8h"},
       "kadrel-cli plan: --every needs a duration such as 10s, 5m, 8h or 1h30m, not '10': 10 has "
       "no unit (h, m or s)."},
      {{"plan", "--every", "10s", "--for", "1m1h"},
       "kadrel-cli plan: --for needs a duration such as 10s, 5m, 8h or 1h30m, not '1m1h': the "
       "units go h, m, s, each once."},
      {{"plan", "--every", "10s", "--for", "8d"},
       "kadrel-cli plan: --for needs a duration such as 10s, 5m, 8h or 1h30m, not '8d': 'd' is "
       "not a unit (h, m or s)."},
      {{"plan", "--every", "0s", "--for", "8h"},
       "kadrel-cli plan: --every needs 1s to 1666h39m, not '0s'."},
      {{"plan", "--every", "10s", "--for", "8h", "--fps", "0"},
       "kadrel-cli plan: --fps needs a frame rate from 0.1 to 1000, not '0'."},
      {{"plan", "--every", "10s", "--for", "8h", "--resolution", "4096x4096"},
       "kadrel-cli plan: --resolution needs WIDTHxHEIGHT, not '4096x4096'."},
      {{"plan", "--every", "10s", "--for", "8h", "--between", "sunrise-sunset"},
       "kadrel-cli plan: --between sunrise-sunset needs --location LAT,LON or the setting location "
       "in "
       "kadrel.conf or KADREL_LOCATION."},
      {{"plan", "--every", "10s", "--for", "8h", "--between", "sunrise-sunset", "--location",
        "40.4,-3.7", "--from", "2026-02-30 10:00"},
       "kadrel-cli plan: --from needs a local date and time such as \"2026-12-31 18:00\", not "
       "'2026-02-30 10:00'."},
  };
  for (const Case& c : cases) {
    const CliRun result = runInProcess(c.words);
    EXPECT_EQ(result.status, exitUsage) << c.says;
    // One character more than the message is compared, so the newline must follow directly and the
    // message must be the whole first line. Anything printed after it is left open.
    EXPECT_EQ(result.err.substr(0, c.says.size() + 1), c.says + "\n");
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace kadrel::cli
