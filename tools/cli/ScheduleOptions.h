#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/CaptureSchedule.h"
#include "cli/Command.h"
#include "platform/WallClock.h"

namespace kadrel::cli {

// Declares the options that time a capture's frames beyond its interval (--clock, --between,
// --location, --until) and reads them into rules. An end time is checked against clock.
void declareSchedule(CLI::App& options, ScheduleRules& rules, const WallClock& clock);
// Declares only the daily window: --between (a clock window, or one from the sun) and the
// --location that a window from the sun needs.
void declareWindow(CLI::App& options, ScheduleRules& rules);

// Whether rules ask for more than the interval counted from the end of each step.
bool scheduled(const ScheduleRules& rules);

// "YYYY-MM-DD HH:MM" on the local clock, as the first moment it shows that time.
std::optional<std::int64_t> localMoment(std::string_view text);
// "2026-12-24".
std::string dateText(std::chrono::year_month_day date);
// A moment as the local clock shows it: "2026-12-24 06:30".
std::string localText(std::int64_t epochMs);
// "06:30-20:00".
std::string windowText(const DailyWindow& window);
// The daily window of rules as given: "06:30-20:00" or "sunrise-30m-sunset+15m".
std::string windowText(const ScheduleRules& rules);
// The window of rules on one local date as the clock shows it: "04:51-21:47", "midnight sun,
// all day", "polar night, no window".
std::string windowOnText(const ScheduleRules& rules, std::chrono::year_month_day date);
// What the capture says when its window from the sun begins days of midnight sun or polar night.
std::string polarDaysText(DaylightWindow::DayKind kind);

}  // namespace kadrel::cli
