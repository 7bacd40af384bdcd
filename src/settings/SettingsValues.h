#pragma once

#include <string_view>

namespace kadrel {

// A stored setting read as a whole number, the one way every reader does it: blanks before the
// digits are skipped, reading stops at the first character that is not a digit, "05" is 5, a
// text without leading digits is 0, and values past a billion are capped there (a billion
// minutes still fits milliseconds in 64 bits).
long long settingNumber(std::string_view text);

}  // namespace kadrel
