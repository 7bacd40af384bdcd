#include "settings/SettingsSection.h"

#include <map>

#include "platform/Translation.h"
#include "settings/KadrelListEvent.h"
#include "settings/SettingsValues.h"

namespace kadrel {

namespace {

std::string lookUp(const std::map<std::string, std::string>& names, const std::string& stored,
                   const std::string& fallback) {
  const auto found = names.find(stored);
  return found == names.end() ? fallback : tr(found->second);
}

std::unique_ptr<Part> makeClip(const std::string& header, const std::vector<SettingsRow>& rows,
                               double width, Stage& stage) {
  auto clip = std::make_unique<listRegularClip>(width);
  std::vector<std::unique_ptr<Part>> items;
  for (const SettingsRow& row : rows) {
    items.push_back(
        std::make_unique<settingsListItem>(row.name, tr(row.label), row.kind, width, stage));
  }
  clip->createListItems(tr(header), std::move(items));
  return clip;
}

}  // namespace

SettingsSection::SettingsSection(const std::string& name, const std::string& header,
                                 std::vector<SettingsRow> rows, double width, Stage& stage,
                                 RowClick onRowClick)
    : PanelHost(name, makeClip(header, rows, width, stage)), rows_(std::move(rows)) {
  list().addEventListener(KadrelListEvent::LIST_ITEM_CLICK,
                          [onRowClick = std::move(onRowClick)](Event& event) {
                            onRowClick(*static_cast<KadrelListEvent&>(event).listItemData);
                          });
}

void SettingsSection::updateItemRenderers(const XmlRecord& settings) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    row(i).itemValue().text = rows_[i].display(settings.value(rows_[i].element));
  }
}

std::string SettingsSection::storedText(const std::string& stored) {
  return stored;
}

std::string SettingsSection::captureDisplayName(const std::string& stored) {
  static const std::map<std::string, std::string> names = {
      {"minutes", trMark("Minutes")}, {"seconds", trMark("Seconds")}, {"disk", trMark("Disk")},
      {"memory", trMark("Memory")},   {"frame", trMark("Frame")},     {"time", trMark("Time")},
      {"user", trMark("User")}};
  return lookUp(names, stored, "default");
}

std::string SettingsSection::otherDisplayName(const std::string& stored) {
  static const std::map<std::string, std::string> names = {{"yes", trMark("Yes")},
                                                           {"no", trMark("No")}};
  return lookUp(names, stored, "default");
}

std::string SettingsSection::resolutionDisplayName(const std::string& stored) {
  return SettingsValues::resolutionLabel(stored);
}

}  // namespace kadrel
