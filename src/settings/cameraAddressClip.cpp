/*
 * Builds the address entry and passes a text that parses as a camera name to onChosen. The hint is
 * kept as the field's own text, so the focus handlers swap it out and in, and address() has to
 * filter it out. Enter and the button both end in useAddressHandler().
 */
#include "settings/cameraAddressClip.h"

#include "platform/CameraName.h"
#include "platform/Translation.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kFieldHeight = 44;
constexpr double kButtonWidth = 90;
constexpr double kGap = 10;
// A camera address fits in a line of a log; longer texts are no address.
constexpr int kMaxChars = 2048;

}  // namespace

cameraAddressClip::cameraAddressClip(double clipWidth, Stage& stage) : Part("cameraAddressClip") {
  width = clipWidth;
  height = kHeight;
  Part& field = add("addressText", PartKind::TextField);
  field.setBounds(0, 0, clipWidth - kButtonWidth - kGap, kFieldHeight);
  field.cornerRadius = 8;
  field.fontSize = theme::kBodySize;
  field.fontFamily = theme::kFont;
  field.textColor = theme::kTextMuted;
  field.maxChars = kMaxChars;
  field.text = tr(kPlaceholder);
  field.looks = {Look::filled(theme::kBackgroundBottom, theme::kRowLine, 1),
                 Look::filled(theme::kBackgroundBottom, theme::kAccent, 2)};
  field.addEventListener(events::FOCUS_IN, [&field](Event&) {
    // Just the hint is cleared; an address typed earlier stays, so it can be corrected.
    if (field.text == tr(kPlaceholder)) field.text.clear();
    field.textColor = theme::kText;
    field.look = 2;
  });
  field.addEventListener(events::FOCUS_OUT, [&field](Event&) {
    // A field left empty gets the hint and its muted colour back, which address() then reads as no
    // text.
    if (field.text.empty()) {
      field.text = tr(kPlaceholder);
      field.textColor = theme::kTextMuted;
    }
    field.look = 1;
  });
  field.addEventListener(events::KEY_DOWN, [this](Event& event) {
    if (event.keyCode == KEY_ENTER) useAddressHandler();
  });
  field_ = &field;

  Part& use = widgets::addButton(*this, "useAddressButton", tr("Use"), clipWidth - kButtonWidth, 0,
                                 kButtonWidth, kFieldHeight);
  widgets::pressedWhileHeld(use, stage);
  use.addEventListener(events::CLICK, [this](Event&) { useAddressHandler(); });

  feedback_ =
      &widgets::addLabel(*this, "addressFeedback", {}, 0, kFieldHeight + kGap, clipWidth,
                         kHeight - kFieldHeight - kGap, theme::kSmallSize, theme::kTextMuted);
  feedback_->wrap = true;
}

std::string cameraAddressClip::address() const {
  return field_->text == tr(kPlaceholder) ? std::string() : field_->text;
}

void cameraAddressClip::useAddressHandler() {
  const Result<CameraName> name = CameraName::parse(address());
  // A rejected text stays in the field with the reason below it, and onChosen is not called.
  if (!name) {
    feedback_->text = name.error();
    return;
  }
  feedback_->text.clear();
  // The listener receives the parsed name's text, not the raw input. With no listener set, nothing
  // happens beyond clearing the feedback.
  if (onChosen) onChosen(name->text());
}

}  // namespace kadrel
