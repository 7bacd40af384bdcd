#include "format/Duration.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kadrel {

namespace {

struct Unit {
  char letter;
  long long seconds;
};
constexpr Unit kUnits[] = {{'h', 3600}, {'m', 60}, {'s', 1}};
constexpr long long kLargestSeconds = std::numeric_limits<long long>::max() / 3600;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Result<long long> parseDurationSeconds(std::string_view text) {
  long long total = 0;
  std::size_t nextUnit = 0;
  std::size_t at = 0;
  if (text.empty()) return Result<long long>::failure("it is empty");
  while (at < text.size()) {
    if (!isDigit(text[at])) {
      return Result<long long>::failure(at == 0 ? "it does not start with a number"
                                                : "'" + std::string(1, text[at]) +
                                                      "' has no number before it");
    }
    long long number = 0;
    const std::size_t digits = at;
    while (at < text.size() && isDigit(text[at])) {
      number = number * 10 + (text[at] - '0');
      if (number > kLargestSeconds) return Result<long long>::failure("the number is too large");
      ++at;
    }
    const std::string numberText(text.substr(digits, at - digits));
    if (at == text.size())
      return Result<long long>::failure(numberText + " has no unit (h, m or s)");
    std::size_t unit = 0;
    while (unit < std::size(kUnits) && kUnits[unit].letter != text[at]) ++unit;
    if (unit == std::size(kUnits)) {
      return Result<long long>::failure("'" + std::string(1, text[at]) +
                                        "' is not a unit (h, m or s)");
    }
    if (unit < nextUnit) return Result<long long>::failure("the units go h, m, s, each once");
    total += number * kUnits[unit].seconds;
    if (total > kLargestSeconds) return Result<long long>::failure("the number is too large");
    nextUnit = unit + 1;
    ++at;
  }
  return total;
}

std::string durationText(double seconds) {
  if (seconds < 60 && seconds != std::floor(seconds)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fs", seconds);
    return text;
  }
  long long left = std::llround(seconds);
  if (left == 0) return "0s";
  std::string text;
  for (const Unit& unit : kUnits) {
    if (left >= unit.seconds) {
      text += std::to_string(left / unit.seconds) + unit.letter;
      left %= unit.seconds;
    }
  }
  return text;
}

}  // namespace kadrel
