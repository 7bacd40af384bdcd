#pragma once

#include <string>
#include <string_view>

#include "format/Result.h"

namespace kadrel {

// Lengths of time as people type them: whole numbers with the units h, m and s, largest first,
// each at most once, without spaces: "10s", "5m", "8h", "1h30m". The failure says what is wrong
// with the text ("10 has no unit (h, m or s)").
Result<long long> parseDurationSeconds(std::string_view text);

// A length of time in the same form ("1h30m", "1m36s"); under a minute with one decimal when it
// is not whole ("3.2s").
std::string durationText(double seconds);

}  // namespace kadrel
