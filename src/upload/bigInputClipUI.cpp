#include "upload/bigInputClipUI.h"

#include <memory>

#include "ui/Event.h"
#include "ui/Theme.h"

namespace kadrel {

namespace {

constexpr double kInset = 12;
constexpr double kFontSize = 22;
constexpr std::uint32_t kFieldFill = 0xFFF4F5F7;
constexpr std::uint32_t kFieldLine = 0xFFB8C0CC;

std::unique_ptr<Part> makePanel(double width, double height) {
  auto panel = std::make_unique<Part>("bigInputClip", PartKind::Shape);
  panel->width = width;
  panel->height = height;
  panel->cornerRadius = 10;
  panel->looks = {Look::filled(kFieldFill, kFieldLine, 2),
                  Look::filled(kFieldFill, theme::kAccent, 3)};
  return panel;
}

}  // namespace

bigInputClipUI::bigInputClipUI(Stage& stage, std::string name, std::string placeholder, Kind kind,
                               double width, double height)
    : PanelHost(std::move(name), makePanel(width, height)),
      stage_(stage),
      placeholder_(std::move(placeholder)),
      kind_(kind) {
  this->width = width;
  this->height = height;
  Part& panel = getSource();
  field_ = &panel.add("inputText", PartKind::TextField);
  field_->setBounds(kInset, kind == Kind::Lines ? kInset : 0, width - 2 * kInset,
                    kind == Kind::Lines ? height - 2 * kInset : height);
  field_->fontSize = kFontSize;
  field_->fontFamily = theme::kFont;
  field_->wrap = kind == Kind::Lines;
  showPlaceholder();
  field_->addEventListener(events::FOCUS_IN, [this](Event&) { focusIn(); });
  field_->addEventListener(events::FOCUS_OUT, [this](Event&) { focusOut(); });
  field_->addEventListener(events::KEY_DOWN, [this](Event& event) {
    if (event.keyCode != KEY_ENTER) return;
    if (kind_ == Kind::Lines) {
      stage_.typeText("\n");
    } else if (onEnter) {
      onEnter();
    }
  });
}

void bigInputClipUI::showText(const std::string& text) {
  field_->text = text;
  field_->textColor = kTextColour;
  field_->masked = kind_ == Kind::Password;
}

void bigInputClipUI::showPlaceholder() {
  field_->text = placeholder_;
  field_->textColor = kPlaceholderColour;
  field_->masked = false;
}

void bigInputClipUI::focusIn() {
  getSource().look = 2;
  if (field_->text == placeholder_) showText("");
  field_->textColor = kTextColour;
  field_->masked = kind_ == Kind::Password;
}

void bigInputClipUI::focusOut() {
  getSource().look = 1;
  if (isEmpty()) {
    showPlaceholder();
  } else if (onCommit) {
    onCommit(field_->text);
  }
}

}  // namespace kadrel
