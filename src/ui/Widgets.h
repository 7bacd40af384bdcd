#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// Building blocks that give every screen the same look.
namespace widgets {

// The common background artwork, filling width x height.
Part& addBackground(Part& parent, double width, double height);
// A title bar across the top: spacer, the 90 x 90 back button (backButtonSkin: a second image
// while held), spacer, title. The back button's click calls onBack.
Part& addTitleBar(Part& parent, double width, const std::string& title,
                  std::function<void()> onBack);
// Fits the background and the title bar of a screen (when it has them) to the display; a title
// too long for the bar is set in a smaller font, so it shows whole.
void fitChrome(Part& root, double width, double height, const Stage& stage);
// Sets the text part's font to largestSize, or smaller where that is needed for each of texts
// (the part's own text when none are given) to fit the part's width.
void fitFont(Part& text, const Stage& stage, double largestSize,
             const std::vector<std::string>& texts = {});
// A rounded button with a centred label part named "label"; look 2 is its pressed look.
Part& addButton(Part& parent, const std::string& name, const std::string& label, double x, double y,
                double width, double height);
// A one-line text.
Part& addLabel(Part& parent, const std::string& name, const std::string& text, double x, double y,
               double width, double height, double fontSize = 18, std::uint32_t colour = 0xE8ECF2,
               TextAlign align = TextAlign::Left);
// A picture of an artwork asset.
Part& addPicture(Part& parent, const std::string& name, const std::string& artwork, double x,
                 double y, double width, double height);
// Shows look 2 from a press on the part until the next release anywhere on the stage; tells
// pressed (when given) each time the look changes so.
void pressedWhileHeld(Part& part, Stage& stage, std::function<void(bool held)> pressed = {});

}  // namespace widgets
}  // namespace kadrel
