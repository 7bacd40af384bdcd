#include "ui/Widgets.h"

#include <gtest/gtest.h>

#include "support/VirtualLoop.h"
#include "ui/Theme.h"

namespace kadrel {
namespace {

TEST(Widgets, ATitleTooLongForItsBarShrinksUntilItFitsAndAShortOneKeepsItsSize) {
  VirtualLoop loop;
  Stage stage(loop, 480, 800);
  // Each character half the font size wide: widths easy to reason about.
  stage.setTextMeasure([](const std::string& text, double size, const std::string&, bool) {
    return Point{0.5 * size * static_cast<double>(text.size()), size};
  });
  for (const int width : {480, 360, 240}) {
    Part root("root", PartKind::Group);
    widgets::addTitleBar(root, width, "Captured Time Lapses", {});
    widgets::fitChrome(root, width, 800, stage);
    const Part& title = root.get("titleBar").get("titleText");
    const double shown = stage.measureText(title.text, title.fontSize, "", true).x;
    EXPECT_LE(shown, title.width + 1e-9) << width;
    EXPECT_LE(title.fontSize, theme::kTitleSize) << width;
  }
  Part root("root", PartKind::Group);
  widgets::addTitleBar(root, 480, "FAQ", {});
  widgets::fitChrome(root, 480, 800, stage);
  EXPECT_EQ(root.get("titleBar").get("titleText").fontSize, theme::kTitleSize);
}

}  // namespace
}  // namespace kadrel
