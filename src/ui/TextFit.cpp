#include "ui/TextFit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace kadrel {

namespace {

struct LineBreaker {
  double maxWidth;
  double fontSize;
  const std::string& family;
  bool bold;
  const TextMeasure& measure;
  std::vector<std::string> lines;

  double widthOf(const std::string& text) const { return measure(text, fontSize, family, bold).x; }

  // A word too wide for a line of its own: as many characters per line as fit, never cutting a
  // UTF-8 sequence.
  void breakWord(std::string& line, const std::string& word) {
    std::size_t start = 0;
    while (start < word.size()) {
      std::size_t end = start;
      std::size_t fits = start;
      while (end < word.size()) {
        std::size_t next = end + 1;
        while (next < word.size() && (static_cast<unsigned char>(word[next]) & 0xC0) == 0x80)
          ++next;
        if (fits > start && widthOf(word.substr(start, next - start)) > maxWidth) break;
        fits = next;
        end = next;
      }
      line = word.substr(start, fits - start);
      start = fits;
      if (start < word.size()) lines.push_back(line);
    }
  }

  void addParagraph(const std::string& paragraph) {
    std::istringstream words(paragraph);
    std::string word;
    std::string line;
    bool any = false;
    while (words >> word) {
      any = true;
      const std::string candidate = line.empty() ? word : line + " " + word;
      if (widthOf(candidate) <= maxWidth) {
        line = candidate;
        continue;
      }
      if (!line.empty()) lines.push_back(line);
      line.clear();
      if (widthOf(word) <= maxWidth) {
        line = word;
      } else {
        breakWord(line, word);
      }
    }
    if (any || lines.empty()) lines.push_back(line);
  }
};

}  // namespace

std::string FittedText::joined() const {
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

std::vector<std::string> TextFit::lines(const std::string& text, double maxWidth, double fontSize,
                                        const std::string& fontFamily, bool bold,
                                        const TextMeasure& measure) {
  LineBreaker breaker{maxWidth, fontSize, fontFamily, bold, measure, {}};
  std::istringstream paragraphs(text);
  std::string paragraph;
  while (std::getline(paragraphs, paragraph)) breaker.addParagraph(paragraph);
  if (breaker.lines.empty()) breaker.lines.emplace_back();
  return breaker.lines;
}

FittedText TextFit::fit(const std::string& text, double maxWidth, double maxHeight, double fontSize,
                        const std::string& fontFamily, bool bold, const TextMeasure& measure) {
  FittedText fitted;
  for (double size = fontSize;; size = std::max(kSmallestSize, size - 1)) {
    fitted.fontSize = size;
    fitted.lines = lines(text, maxWidth, size, fontFamily, bold, measure);
    const double lineHeight = measure("Ag", size, fontFamily, bold).y;
    fitted.height = lineHeight * static_cast<double>(fitted.lines.size());
    if (fitted.height <= maxHeight || size <= kSmallestSize) break;
  }
  fitted.width = 0;
  for (const std::string& line : fitted.lines) {
    fitted.width = std::max(fitted.width, measure(line, fitted.fontSize, fontFamily, bold).x);
  }
  return fitted;
}

}  // namespace kadrel
