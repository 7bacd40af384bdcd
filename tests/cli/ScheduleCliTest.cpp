#include <time.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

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

// A place on the equator where it is now the middle of the night: the sun rises there in
// about six hours.
TEST(ScheduleCli, OutsideTheSunsWindowTheCaptureSaysWhenItOpensAndWaits) {
  const ScopedEnvironment zone("TZ", "UTC");
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const double hoursUtc = static_cast<double>(now % 86400) / 3600;
  // Local midnight is where the longitude is 180° from the one under the sun.
  double longitude = std::fmod((12 - hoursUtc) * 15 + 180, 360);
  if (longitude > 180) longitude -= 360;
  char location[32];
  std::snprintf(location, sizeof location, "0,%.3f", longitude);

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
       "--between sunrise-sunset needs --location LAT,LON."},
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
