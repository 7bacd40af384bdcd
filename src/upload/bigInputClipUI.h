#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/PanelHost.h"
#include "ui/Stage.h"

namespace kadrel {

// A text field of the upload screen that holds its placeholder while it has no text of the
// user's: grey placeholder, dark text, a focused look while edited. A password field masks what
// it holds once it holds the user's text; a field of lines takes Enter as a line break.
class bigInputClipUI : public PanelHost {
 public:
  enum class Kind { Line, Password, Lines };

  static constexpr std::uint32_t kPlaceholderColour = 0x717171;
  static constexpr std::uint32_t kTextColour = 0x333333;

  // The stage outlives the field.
  bigInputClipUI(Stage& stage, std::string name, std::string placeholder, Kind kind, double width,
                 double height);

  // The editable text part.
  Part& field() { return *field_; }
  const std::string& text() const { return field_->text; }
  // Empty, or only the placeholder's own text: nothing of the user's.
  bool isEmpty() const { return field_->text.empty() || field_->text == placeholder_; }
  // Shows the user's text in dark (masked in a password field).
  void showText(const std::string& text);
  void showPlaceholder();

  // Focus left the field holding the user's text.
  std::function<void(const std::string& text)> onCommit;
  // Enter in a one-line field.
  std::function<void()> onEnter;

 private:
  void focusIn();
  void focusOut();

  Stage& stage_;
  std::string placeholder_;
  Kind kind_;
  Part* field_;
};

}  // namespace kadrel
