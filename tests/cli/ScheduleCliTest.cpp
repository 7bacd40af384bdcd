#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

#include "CliRun.h"
#include "platform/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {
namespace {

// No test reaches the machine's system bus.
const ScopedEnvironment noSystemBus("DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=/nonexistent/kadrel-system-bus");

CliRun capture(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"capture"};
  args.insert(args.end(), words.begin(), words.end());
  return runInProcess(args);
}

std::string clockText(int minuteOfDay) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

TEST(ScheduleCli, OnTheWallClockTheCaptureTakesItsFrames) {
  TempDir root;
  const CliRun result =
      capture({"--camera", "test", "--clock", "wall", "--every", "1s", "--frames", "3",
               "--resolution", "360x240", "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, exitOk) << result.err;
  const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
  for (const char* name : {"capturedFrame1.png", "capturedFrame2.png", "capturedFrame3.png"}) {
    EXPECT_TRUE(Files().exists(folder / name)) << name;
  }
  EXPECT_TRUE(result.out.ends_with("\n" + folder.string() + "\n")) << result.out;
}

TEST(ScheduleCli, OutsideItsWindowTheCaptureSaysWhenItOpensAndWaits) {
  const ScopedEnvironment zone("TZ", "UTC");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A window that opens two hours from now and stays open for one.
  const int start = static_cast<int>((now % 86400) / 60 + 120) % 1440;
  const std::string window = clockText(start) + "-" + clockText((start + 60) % 1440);
  time_t opens = now - now % 86400 + start * 60;
  if (opens <= now) opens += 86400;
  std::tm day{};
  gmtime_r(&opens, &day);
  char opening[32];
  std::strftime(opening, sizeof opening, "%Y-%m-%d %H:%M", &day);

  TempDir root;
  const CliRun result =
      capture({"--camera", "test", "--every", "1s", "--for", "1s", "--between", window,
               "--resolution", "360x240", "--storage-root", root.path().string()});
  EXPECT_EQ(result.status, exitOk) << result.err;
  EXPECT_EQ(result.out, "Outside " + window + ": waiting until " + opening + "\n");
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1"));
}

std::int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// "0,LON": a place on the equator where it is now the middle of the night, so the sun rises
// there in about six hours. Local midnight is where the longitude is 180° from the one under
// the sun.
std::string midnightPlace(std::int64_t now) {
  const double hoursUtc = static_cast<double>(now % 86400) / 3600;
  double longitude = std::fmod((12 - hoursUtc) * 15 + 180, 360);
  if (longitude > 180) longitude -= 360;
  char location[32];
  std::snprintf(location, sizeof location, "0,%.3f", longitude);
  return location;
}

TEST(ScheduleCli, OutsideTheSunsWindowTheCaptureSaysWhenItOpensAndWaits) {
  const ScopedEnvironment zone("TZ", "UTC");
  const auto now = nowSeconds();
  const std::string location = midnightPlace(now);

  TempDir root;
  const CliRun result = capture({"--camera", "test", "--every", "1s", "--for", "1s", "--between",
                                 "sunrise-sunset", "--location", location, "--resolution",
                                 "360x240", "--storage-root", root.path().string()});
  EXPECT_EQ(result.status, exitOk) << result.err;
  const std::string says = "Outside sunrise-sunset: waiting until ";
  ASSERT_TRUE(result.out.starts_with(says)) << result.out;
  std::tm opening{};
  ASSERT_NE(strptime(result.out.c_str() + says.size(), "%Y-%m-%d %H:%M\n", &opening), nullptr)
      << result.out;
  const double hoursAhead = static_cast<double>(timegm(&opening) - now) / 3600;
  // Near the equator the sun rises six hours after midnight, give or take the equation of time.
  EXPECT_GT(hoursAhead, 5.5) << result.out;
  EXPECT_LT(hoursAhead, 6.5) << result.out;
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1"));
}

// With no --location, the place of a window from the sun comes from the setting location of
// kadrel.conf, or its environment variable; --location wins over both. At a place where it is
// night the capture waits; at one where it is day it takes its frame at once.
TEST(ScheduleCli, TheSunsPlaceComesFromKadrelConfWhenTheCommandLineNamesNone) {
  const ScopedEnvironment zone("TZ", "UTC");
  const std::string night = midnightPlace(nowSeconds());
  const std::string day = midnightPlace(nowSeconds() + 12 * 3600);
  struct Case {
    std::string conf;  // the line of kadrel.conf
    std::optional<std::string> environment;
    std::optional<std::string> option;
    bool waits;
  };
  const Case cases[] = {
      {"location = " + night, std::nullopt, std::nullopt, true},
      {"location = " + day, std::nullopt, std::nullopt, false},
      {"location = " + day, std::nullopt, night, true},
      {"location = " + night, std::nullopt, day, false},
      {"", night, std::nullopt, true},
      {"location = " + day, night, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conf + " / " + c.environment.value_or("no env") + " / " +
                 c.option.value_or("no --location"));
    TempDir root;
    ASSERT_TRUE(
        Files().write(root.path() / "config" / "kadrel" / "kadrel.conf", c.conf + "\n").ok());
    const ScopedEnvironment config("XDG_CONFIG_HOME", (root.path() / "config").string());
    const ScopedEnvironment environment("KADREL_LOCATION", c.environment);
    std::vector<std::string> words = {"--camera",  "test",           "--every",
                                      "1s",        "--for",          "1s",
                                      "--between", "sunrise-sunset", "--resolution",
                                      "360x240",   "--storage-root", root.path().string()};
    if (c.option) words.insert(words.end(), {"--location", *c.option});
    const CliRun result = capture(words);
    EXPECT_EQ(result.status, exitOk) << result.err;
    EXPECT_EQ(result.out.starts_with("Outside sunrise-sunset: waiting until "), c.waits)
        << result.out;
    EXPECT_EQ(
        Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1" / "capturedFrame1.png"),
        !c.waits);
  }
}

TEST(ScheduleCli, ASettingOfThePlaceThatIsNoPlaceIsRefused) {
  TempDir root;
  ASSERT_TRUE(
      Files().write(root.path() / "config" / "kadrel" / "kadrel.conf", "location = 95,0\n").ok());
  const ScopedEnvironment config("XDG_CONFIG_HOME", (root.path() / "config").string());
  const CliRun result = capture({"--camera", "test", "--every", "5s", "--for", "1s", "--between",
                                 "dawn-dusk", "--storage-root", root.path().string()});
  EXPECT_EQ(result.status, exitUsage);
  const std::string says =
      "kadrel-cli capture: The setting location in kadrel.conf or KADREL_LOCATION needs a latitude "
      "from -90 to 90 and a longitude from -180 to 180 such as 69.65,18.96, not '95,0'.\n";
  EXPECT_EQ(result.err.substr(0, says.size()), says);
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel"));
}

// A capture the app started with its window from the sun, continued at night: it waits for
// sunrise and names its own window.
TEST(ScheduleCli, AContinuedCaptureKeepsItsWindowFromTheSun) {
  const ScopedEnvironment zone("TZ", "UTC");
  TempDir root;
  const auto tmp = root.path() / "Kadrel" / "tmp";
  Files files;
  ASSERT_TRUE(files.write(tmp / "tempCaptured_1" / "capturedFrame1.png", "frame").ok());
  // Two seconds of time limit with one frame a second behind it: it stops a second later.
  ASSERT_TRUE(files
                  .write(tmp / "tempCaptured_1.xml",
                         "<kadrel_capture><captureEvery>1</captureEvery><timeScale>seconds"
                         "</timeScale><resolution>360x240</resolution><captureMethod>disk"
                         "</captureMethod><limitMode>time</limitMode><limitValue>2</limitValue>"
                         "<captureWindow>sunrise-sunset</captureWindow><location>" +
                             midnightPlace(nowSeconds()) +
                             "</location><ended>no</ended></kadrel_capture>")
                  .ok());
  const CliRun result = capture(
      {"--camera", "test", "--resume", "tempCaptured_1", "--storage-root", root.path().string()});
  EXPECT_EQ(result.status, exitOk) << result.err;
  EXPECT_TRUE(result.out.starts_with("Outside sunrise-sunset: waiting until ")) << result.out;
  EXPECT_FALSE(files.exists(tmp / "tempCaptured_1" / "capturedFrame2.png")) << "no frame at night";
}

TEST(ScheduleCli, RefusesTimesItCannotRead) {
  TempDir root;
  const std::string storage = root.path().string();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--clock", "sideways"}, "--clock needs step or wall, not 'sideways'."},
      {{"--between", "20:00-20:00"},
       "--between needs a daily window such as 06:30-20:00 or sunrise-30m-sunset+15m, not "
       "'20:00-20:00'."},
      {{"--between", "6:30-20:00"},
       "--between needs a daily window such as 06:30-20:00 or sunrise-30m-sunset+15m, not "
       "'6:30-20:00'."},
      {{"--between", "sunrise+abc", "--location", "40.42,-3.70", "--for", "1s"},
       "--between needs a daily window such as 06:30-20:00 or sunrise-30m-sunset+15m, not "
       "'sunrise+abc'."},
      {{"--between", "sunrise-sunset", "--for", "1s"},
       "--between sunrise-sunset needs --location LAT,LON or the setting location in "
       "kadrel.conf or KADREL_LOCATION."},
      {{"--between", "dawn-dusk", "--location", "95,0", "--for", "1s"},
       "--location needs a latitude from -90 to 90 and a longitude from -180 to 180 such as "
       "69.65,18.96, not '95,0'."},
      {{"--until", "2026-13-01 10:00"},
       "--until needs a local date and time such as \"2026-12-31 18:00\", not '2026-13-01 "
       "10:00'."},
      {{"--until", "2020-01-01 10:00"}, "--until needs a time to come, not '2020-01-01 10:00'."},
      {{"--every", "30h0m1s"}, "--every above 99999s needs whole minutes."},
      {{"--for", "30h"}, "--for needs 1s to 27h46m39s, not '30h'."},
  };
  for (const auto& [words, says] : cases) {
    std::vector<std::string> all = {"--camera", "test", "--storage-root", storage};
    if (words.front() != "--every") all.insert(all.end(), {"--every", "5s"});
    all.insert(all.end(), words.begin(), words.end());
    const CliRun result = capture(all);
    EXPECT_EQ(result.status, exitUsage) << says;
    EXPECT_EQ(result.err.substr(0, says.size() + 21), "kadrel-cli capture: " + says + "\n");
  }
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel"));
}

}  // namespace
}  // namespace kadrel::cli
