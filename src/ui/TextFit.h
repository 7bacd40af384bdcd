#pragma once

#include <string>
#include <vector>

#include "ui/Stage.h"

namespace kadrel {

// A text laid out to fit an area: its lines and the font size that lets them fit.
struct FittedText {
  std::vector<std::string> lines;
  double fontSize = 0;
  // The widest line and the height of all lines, in pixels.
  double width = 0;
  double height = 0;

  // The lines joined by line feeds, as a painter draws a block.
  std::string joined() const;
};

// Breaks a text into lines that fit a width, so that a long message shows whole instead of losing
// both ends. Lines break at blanks (and at the text's own line feeds); a word wider than the area
// breaks between characters. Only when the lines are taller than the area does the font shrink,
// one pixel at a time, down to kSmallestSize.
class TextFit {
 public:
  static constexpr double kSmallestSize = 8;

  [[nodiscard]] static FittedText fit(const std::string& text, double maxWidth, double maxHeight,
                                      double fontSize, const std::string& fontFamily, bool bold,
                                      const TextMeasure& measure);

  // The lines of the text at one font size, each no wider than maxWidth.
  [[nodiscard]] static std::vector<std::string> lines(const std::string& text, double maxWidth,
                                                      double fontSize,
                                                      const std::string& fontFamily, bool bold,
                                                      const TextMeasure& measure);
};

}  // namespace kadrel
