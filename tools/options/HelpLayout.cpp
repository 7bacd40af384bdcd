/*
 * Breaks help texts into lines and sets them in a column beside their names: helpColumn picks the
 * column, and helpEntry wraps a text to the room right of it.
 */
#include "options/HelpLayout.h"

#include <algorithm>

namespace kadrel {

namespace {

// The fewest characters a help's texts keep beside the names, and the narrowest names column.
constexpr std::size_t kNarrowestText = 30;
constexpr std::size_t kNarrowestNames = 10;

void wrapLine(std::string_view text, std::size_t width, std::vector<std::string>& lines) {
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // npos + 1 would wrap to 0 and the loop would never end.
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // With width 7, "one two three" becomes "one two" and "three". An overlong word is still taken
    // when the line is empty.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  // Runs for an empty text too, so empty lines are kept.
  lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t end = text.find('\n');
    wrapLine(text.substr(0, end), width, lines);
    if (end == std::string_view::npos) return lines;
    text = text.substr(end + 1);
  }
}

std::size_t helpColumn(std::size_t preferred, std::size_t width) {
  const std::size_t room = width > kNarrowestText ? width - kNarrowestText : 0;
  // For a preferred 30, width 80 gives 30, 50 gives 20 and 35 gives 10. The min keeps clamp's
  // lower bound from exceeding its upper one.
  return std::clamp(room, std::min(kNarrowestNames, preferred), preferred);
}

std::string helpEntry(std::string_view name, std::string_view text, std::size_t column,
                      std::size_t width) {
  std::string head = "  " + std::string(name);
  if (text.empty()) return head + "\n";
  std::string entry;
  // A head as long as the column would leave no blank before the text.
  if (head.size() >= column) {
    entry = head + "\n";
    head.clear();
  }
  head.resize(column, ' ');
  // With no room left, each word gets a line of its own.
  const std::size_t textWidth = width > column ? width - column : 1;
  for (const std::string& line : wrapped(text, textWidth)) {
    entry += head + line + "\n";
    head.assign(column, ' ');
  }
  return entry;
}

}  // namespace kadrel
