#include "settings/settingsListItem.h"

#include "settings/listRegularClip.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kPadding = 18;
constexpr double kValueWidth = 150;
// A place is longer than a number: "-33.8688,151.2093".
constexpr double kPlaceWidth = 210;
// An address is longer still: the field takes what the label leaves of a 480-wide row.
constexpr double kAddressWidth = 260;
constexpr double kFieldHeight = 36;
constexpr double kChevronWidth = 16;
constexpr double kDisabledAlpha = 0.25;

bool isZeroOrEmpty(const std::string& text) {
  return text.find_first_not_of('0') == std::string::npos;
}

// The field's edge is lit while it is edited.
void showFocus(Part& field) {
  field.addEventListener(events::FOCUS_IN, [&field](Event&) { field.look = 2; });
  field.addEventListener(events::FOCUS_OUT, [&field](Event&) { field.look = 1; });
}

}  // namespace

settingsListItem::settingsListItem(const std::string& rowName, const std::string& label, Kind kind,
                                   double rowWidth, Stage& stage)
    : Part(rowName) {
  width = rowWidth;
  height = kHeight;
  background_ = &add("listItemBackgroundClip", PartKind::Shape);
  background_->width = rowWidth;
  background_->height = kHeight;
  background_->looks = {Look::filled(0x00000000), Look::filled(theme::kRowPressed)};
  const double valueWidth = kind == Kind::Place     ? kPlaceWidth
                            : kind == Kind::Address ? kAddressWidth
                                                    : kValueWidth;
  widgets::addLabel(*this, "itemLabel", label, kPadding, 0, rowWidth - valueWidth - 2 * kPadding,
                    kHeight, theme::kBodySize, theme::kText);
  switch (kind) {
    case Kind::Picker:
      addPickerValue(stage);
      break;
    case Kind::Number:
      addNumberField(stage);
      break;
    case Kind::Place:
      addPlaceField(stage);
      break;
    case Kind::Address:
      addAddressField(stage);
      break;
  }
}

void settingsListItem::addPickerValue(Stage& stage) {
  const double valueX = width - kPadding - kChevronWidth - kValueWidth;
  itemValue_ = &widgets::addLabel(*this, "itemValue", {}, valueX, 0, kValueWidth - 8, kHeight,
                                  theme::kBodySize, theme::kAccent, TextAlign::Right);
  widgets::addLabel(*this, "itemChevron", "\u203A", width - kPadding - kChevronWidth, 0,
                    kChevronWidth, kHeight, theme::kTitleSize, theme::kTextMuted, TextAlign::Right);
  background_->handCursor = true;
  widgets::pressedWhileHeld(*background_, stage);
  background_->addEventListener(events::MOUSE_DOWN,
                                [this](Event&) { listRegularClip::dispatchRowClick(*this); });
}

Part& settingsListItem::addField(Stage& stage, double fieldWidth) {
  Part& field = add("itemValue", PartKind::TextField);
  field.setBounds(width - kPadding - fieldWidth, (kHeight - kFieldHeight) / 2, fieldWidth,
                  kFieldHeight);
  field.cornerRadius = 8;
  field.fontSize = theme::kBodySize;
  field.fontFamily = theme::kFont;
  field.textColor = theme::kText;
  field.align = TextAlign::Right;
  field.looks = {Look::filled(theme::kBackgroundBottom, theme::kRowLine, 1),
                 Look::filled(theme::kBackgroundBottom, theme::kAccent, 2)};
  field.addEventListener(events::KEY_DOWN, [&stage](Event& event) {
    if (event.keyCode == KEY_ENTER) stage.setFocus(nullptr);
  });
  itemValue_ = &field;
  return field;
}

void settingsListItem::addNumberField(Stage& stage) {
  Part& field = addField(stage, kValueWidth);
  field.restrict = "0123456789";
  field.maxChars = kMaxDigits;
  field.addEventListener(events::FOCUS_IN, [this, &field](Event&) {
    tempItemValue = field.text;
    field.text.clear();
    field.look = 2;
  });
  field.addEventListener(events::FOCUS_OUT, [this, &field](Event&) {
    if (isZeroOrEmpty(field.text)) field.text = tempItemValue;
    field.look = 1;
  });
}

void settingsListItem::addPlaceField(Stage& stage) {
  Part& field = addField(stage, kPlaceWidth);
  // The text stays while it is edited: a place is mended more often than typed anew.
  field.restrict = "0123456789.,-+ ";
  field.maxChars = kMaxPlaceChars;
  showFocus(field);
}

void settingsListItem::addAddressField(Stage& stage) {
  Part& field = addField(stage, kAddressWidth);
  field.maxChars = kMaxAddressChars;
  // The start of an address (its bucket and prefix) tells it apart; the end is cut off when long.
  field.align = TextAlign::Left;
  showFocus(field);
}

void settingsListItem::setEnabled(bool enabled) {
  alpha = enabled ? 1 : kDisabledAlpha;
  touchable = enabled;
  childrenTouchable = enabled;
}

}  // namespace kadrel
