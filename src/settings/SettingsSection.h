#pragma once

#include <functional>
#include <string>
#include <vector>

#include "format/Xml.h"
#include "settings/listRegularClip.h"
#include "settings/settingsListItem.h"
#include "ui/PanelHost.h"
#include "ui/Stage.h"

namespace kadrel {

// One row of a section: its part name, its label, the setting it shows and how the stored
// text reads on screen.
struct SettingsRow {
  using Display = std::string (*)(const std::string& stored);

  std::string name;
  std::string label;
  std::string element;
  settingsListItem::Kind kind;
  Display display;
};

// A titled section of the settings screen: hosts a list clip filled with its rows, writes the
// settings into them and reports a pressed picker row.
class SettingsSection : public PanelHost {
 public:
  using RowClick = std::function<void(Part& row)>;

  SettingsSection(const std::string& name, const std::string& header, std::vector<SettingsRow> rows,
                  double width, Stage& stage, RowClick onRowClick);

  listRegularClip& list() { return static_cast<listRegularClip&>(getSource()); }
  settingsListItem& row(std::size_t index) {
    return static_cast<settingsListItem&>(*list().listItemData.at(index));
  }
  // Writes the record's values into the rows.
  void updateItemRenderers(const XmlRecord& settings);

  // The shown names of stored values; unknown values read "default" (resolution: "240p").
  static std::string storedText(const std::string& stored);
  static std::string captureDisplayName(const std::string& stored);
  static std::string otherDisplayName(const std::string& stored);
  static std::string resolutionDisplayName(const std::string& stored);

 private:
  std::vector<SettingsRow> rows_;
};

}  // namespace kadrel
