#pragma once

#include <cstdint>
#include <string>

#include "capture/CaptureSchedule.h"
#include "cli/Command.h"
#include "platform/WallClock.h"

namespace kadrel::cli {

// Declares the options that time a capture's frames beyond its interval (--clock, --between,
// --until) and reads them into rules. An end time is checked against clock.
void declareSchedule(CLI::App& options, ScheduleRules& rules, const WallClock& clock);

// Whether rules ask for more than the interval counted from the end of each step.
bool scheduled(const ScheduleRules& rules);

// A moment as the local clock shows it: "2026-12-24 06:30".
std::string localText(std::int64_t epochMs);
// "06:30-20:00".
std::string windowText(const DailyWindow& window);

}  // namespace kadrel::cli
