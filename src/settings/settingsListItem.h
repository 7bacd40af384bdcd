#pragma once

#include <string>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// A row of the settings screen: the setting's label on the left and its value, itemValue, on
// the right. A picker row raises the row event when its background is pressed; a number row
// holds an editable field of at most five digits instead, a place row one for a latitude and a
// longitude, and an address row one for any text; Enter ends the editing.
class settingsListItem : public Part {
 public:
  enum class Kind { Picker, Number, Place, Address };

  settingsListItem(const std::string& name, const std::string& label, Kind kind, double width,
                   Stage& stage);

  static constexpr double kHeight = 52;
  static constexpr int kMaxDigits = 5;
  // "-33.8688,151.2093" with room for more decimals.
  static constexpr int kMaxPlaceChars = 24;
  // An s3:// address with its endpoint and region.
  static constexpr int kMaxAddressChars = 512;

  Part& itemValue() { return *itemValue_; }
  // Enabled: opaque and touchable; disabled: dimmed and deaf to touches.
  void setEnabled(bool enabled);

  // What the number field held when it last took the focus.
  std::string tempItemValue;

 private:
  void addPickerValue(Stage& stage);
  Part& addField(Stage& stage, double fieldWidth);
  void addNumberField(Stage& stage);
  void addPlaceField(Stage& stage);
  void addAddressField(Stage& stage);

  Part* background_;
  Part* itemValue_ = nullptr;
};

}  // namespace kadrel
