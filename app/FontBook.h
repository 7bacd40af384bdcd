#pragma once

#include <QFont>
#include <string>

#include "ui/Stage.h"

namespace kadrel {

// Fonts by the names that screens ask for, with sizes in pixels. A family that is not
// installed falls back to the common sans-serif faces, so text keeps its metrics close.
class FontBook {
 public:
  static QFont font(const std::string& family, double sizePx, bool bold);
  // One line of text measured with the font the painter will use.
  static Point measure(const std::string& text, double sizePx, const std::string& family,
                       bool bold);
  static TextMeasure measurer() { return &FontBook::measure; }
};

}  // namespace kadrel
