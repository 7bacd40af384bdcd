/*
 * Finds how wide to write: COLUMNS goes first, then the terminal behind fd, then a fixed width, as
 * for a pipe or a file.
 */
#include "options/TerminalWidth.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace kadrel {

namespace {

constexpr std::size_t kWidthOffATerminal = 80;
// Wider than any screen: a larger COLUMNS is a mistake, not a width.
constexpr std::size_t kWidestTerminal = 10000;

std::optional<std::size_t> widthFromEnvironment() {
  const char* columns = std::getenv("COLUMNS");
  if (!columns) return std::nullopt;
  const std::string_view text(columns);
  std::size_t width = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), width);
  // The whole text must be a number in range: 120 counts, while 120x, -5, 0 and 10001 are treated
  // as if COLUMNS were not set.
  if (error != std::errc() || stop != text.data() + text.size() || width == 0 ||
      width > kWidestTerminal) {
    return std::nullopt;
  }
  return width;
}

}  // namespace

std::size_t terminalWidth(int fd) {
  if (const auto width = widthFromEnvironment()) return *width;
  winsize size{};
  // A terminal may report 0 columns, which falls through to the fixed width.
  if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return kWidthOffATerminal;
}

}  // namespace kadrel
