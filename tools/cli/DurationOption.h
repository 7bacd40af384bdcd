#pragma once

#include <functional>
#include <string>

#include "cli/Command.h"
#include "platform/Translation.h"

namespace kadrel::cli {

// What every duration option accepts, for its help and its messages.
inline constexpr const char* kDurationExamples = trMark("a duration such as 10s, 5m, 8h or 1h30m");

// Declares an option that takes a duration ("10s", "5m", "8h", "1h30m"); take receives the
// seconds from lowestSeconds to highestSeconds. Anything else ends the parse with a message that
// says what is wrong ("--every needs a duration such as ..., not '10': 10 has no unit (h, m or
// s)", "--for needs 1s to 27h46m39s, not '30h'").
CLI::Option* addDuration(CLI::App& options, const std::string& name, long long lowestSeconds,
                         long long highestSeconds, std::function<void(long long seconds)> take,
                         const std::string& description);

}  // namespace kadrel::cli
