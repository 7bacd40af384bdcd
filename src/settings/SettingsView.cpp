#include "settings/SettingsView.h"

#include <algorithm>

#include "format/DaylightWindow.h"
#include "format/Text.h"
#include "platform/ObjectStore.h"
#include "platform/Translation.h"
#include "settings/CameraSetting.h"
#include "settings/SettingsValues.h"
#include "ui/PanelHost.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

using Kind = settingsListItem::Kind;

constexpr double kSaveFailedToastMs = 4000;
constexpr std::size_t kCaptureEveryRow = 0;
constexpr std::size_t kLimitValueRow = 4;
constexpr std::size_t kLocationRow = 6;
constexpr std::size_t kMirrorRow = 7;
constexpr const char* kNoPlaceText =
    trMark("The capture window needs a location: latitude,longitude such as 40.4168,-3.7038");
constexpr const char* kBadPlaceText = trMark(
    "Not a location: type latitude (-90 to 90),longitude (-180 to 180) such as 40.4168,-3.7038");

std::vector<SettingsRow> cameraRows() {
  return {{"cameraListItem", trMark("Camera"), CameraSetting::kElement, Kind::Picker,
           &CameraSetting::label}};
}

std::vector<SettingsRow> captureRows() {
  return {
      {"captureEveryListItem", trMark("Capture every"), "captureEvery", Kind::Number,
       &SettingsSection::storedText},
      {"captureModeListItem", trMark("Capture mode"), "captureMethod", Kind::Picker,
       &SettingsSection::captureDisplayName},
      {"timeScaleListItem", trMark("Time scale"), "timeScale", Kind::Picker,
       &SettingsSection::captureDisplayName},
      {"limitModeListItem", trMark("Limit mode"), "limitMode", Kind::Picker,
       &SettingsSection::captureDisplayName},
      {"limitValueListItem", trMark("Limit value"), "limitValue", Kind::Number,
       &SettingsSection::storedText},
      {"captureWindowListItem", trMark("Capture window"), "captureWindow", Kind::Picker,
       &SettingsSection::windowDisplayName},
      {"locationListItem", trMark("Location"), "location", Kind::Place,
       &SettingsSection::storedText},
      {"mirrorListItem", trMark("Mirror to"), "mirror", Kind::Address,
       &SettingsSection::storedText},
  };
}

std::vector<SettingsRow> renderRows() {
  return {
      {"resolutionListItem", trMark("Resolution"), "resolution", Kind::Picker,
       &SettingsSection::resolutionDisplayName},
      {"framesPerSecondListItem", trMark("Frames per second"), "fps", Kind::Picker,
       &SettingsSection::storedText},
      {"stampListItem", trMark("Time stamp"), "stamp", Kind::Picker,
       &SettingsSection::stampDisplayName},
  };
}

std::vector<SettingsRow> otherRows() {
  return {
      {"showTempListItem", trMark("Show temporary files"), "showTemp", Kind::Picker,
       &SettingsSection::otherDisplayName},
      {"deleteOnExitListItem", trMark("Delete temporary on exit"), "deleteExit", Kind::Picker,
       &SettingsSection::otherDisplayName},
  };
}

// A typed place without its blanks: "40.4, -3.7" is "40.4,-3.7".
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A number field below 1 becomes "1".
std::string& atLeastOne(std::string& text) {
  if (SettingsValues::number(text) < 1) text = "1";
  return text;
}

}  // namespace

std::shared_ptr<XmlRecord> SettingsView::workingCopy(Settings& settings) {
  if (!settings.tmpSettingsXML) {
    settings.tmpSettingsXML = std::make_shared<XmlRecord>(*settings.settingsXML);
  }
  return settings.tmpSettingsXML;
}

SettingsView::SettingsView(AppContext& context, Settings& settings, const ScreenData& data)
    : Screen("SettingsView", data, trMark("Settings")), context_(context), settings_(settings) {
  _settingsXML = workingCopy(settings_);
  const double width = context_.stage.width();
  Part& root = this->root();
  widgets::addBackground(root, width, context_.stage.height());
  auto scroller = std::make_unique<Scroller>("settingsScroller", context_.stage, width, 0);
  scroller_ = scroller.get();
  content_ = &scroller_->setContent(std::make_unique<Part>("settingsContent"));
  root.add(std::move(scroller));
  widgets::addTitleBar(root, width, title(), [this] { backButtonClickHandler(); });
  const double sectionWidth = width - 2 * kMargin;
  cameraSettingsList_ =
      &addSection("cameraSettingsList", trMark("Camera"), cameraRows(), sectionWidth);
  captureSettingsList_ =
      &addSection("captureSettingsList", trMark("Capture Settings"), captureRows(), sectionWidth);
  renderSettingsList_ =
      &addSection("renderSettingsList", trMark("Render Settings"), renderRows(), sectionWidth);
  otherSettingsList_ =
      &addSection("otherSettingsList", trMark("Other Settings"), otherRows(), sectionWidth);
  addSaveButton(sectionWidth);
  updateItemRenderers();
}

SettingsSection& SettingsView::addSection(const std::string& name, const std::string& header,
                                          std::vector<SettingsRow> rows, double width) {
  return static_cast<SettingsSection&>(content_->add(
      std::make_unique<SettingsSection>(name, header, std::move(rows), width, context_.stage,
                                        [this](Part& row) { listItemClickHandler(row); })));
}

void SettingsView::addSaveButton(double width) {
  Part scratch;
  std::unique_ptr<Part> button = scratch.remove(
      widgets::addButton(scratch, "saveSettingsButton", tr("Save"), 0, 0, width, kSaveHeight));
  button->shadow = true;
  saveSettingsButton_ = button.get();
  content_->add(std::make_unique<PanelHost>("saveSettingsButtonUI", std::move(button)));
  widgets::pressedWhileHeld(*saveSettingsButton_, context_.stage);
  saveSettingsButton_->addEventListener(events::CLICK, [this](Event&) { saveSettingsHandler(); });
}

void SettingsView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height, context_.stage);
  const double x = (width - captureSettingsList_->width) / 2;
  double y = kMargin;
  for (Part* section :
       {cameraSettingsList_, captureSettingsList_, renderSettingsList_, otherSettingsList_}) {
    section->x = x;
    section->y = y;
    y += section->height + kSectionGap;
  }
  Part& saveHost = *saveSettingsButton_->parent();
  saveHost.x = x;
  saveHost.y = y + kMargin;
  scroller_->y = theme::kTitleBarHeight;
  scroller_->width = width;
  scroller_->height = std::max(0.0, height - theme::kTitleBarHeight);
  // Scrolled to the end, Save stands whole above a margin; in a viewport lower than that, its
  // centre stands in the middle, so it can still be tapped.
  const double belowSave = std::min(2 * kMargin, (scroller_->height - kSaveHeight) / 2);
  content_->width = width;
  content_->height = saveHost.y + kSaveHeight + belowSave;
  scroller_->scrollTo(scroller_->scrollOffset());
}

void SettingsView::updateItemRenderers() {
  cameraSettingsList_->updateItemRenderers(*_settingsXML);
  captureSettingsList_->updateItemRenderers(*_settingsXML);
  renderSettingsList_->updateItemRenderers(*_settingsXML);
  otherSettingsList_->updateItemRenderers(*_settingsXML);
  captureSettingsList_->row(kLimitValueRow).setEnabled(_settingsXML->value("limitMode") != "user");
  captureSettingsList_->row(kLocationRow).setEnabled(sunWindowChosen());
}

bool SettingsView::sunWindowChosen() const {
  return !_settingsXML->value("captureWindow").empty();
}

bool SettingsView::takeLocation() {
  if (!sunWindowChosen()) return true;
  std::string& typed = captureSettingsList_->row(kLocationRow).itemValue().text;
  const std::string place = withoutBlanks(typed);
  const char* problem = place.empty()                        ? kNoPlaceText
                        : !DaylightWindow::parsePlace(place) ? kBadPlaceText
                                                             : nullptr;
  if (problem) {
    typed = _settingsXML->value("location");
    thrownMessage::raise(tr(problem), kSaveFailedToastMs, context_.stage);
    return false;
  }
  _settingsXML->setValue("location", place);
  return true;
}

bool SettingsView::takeMirror() {
  std::string& typed = captureSettingsList_->row(kMirrorRow).itemValue().text;
  const std::string address = trimmed(typed);
  if (!address.empty()) {
    Result<ObjectStoreAddress> parsed = ObjectStoreAddress::parse(address);
    if (!parsed) {
      typed = _settingsXML->value("mirror");
      thrownMessage::raise(fillIn(tr("Not a mirror address: {1}"), {parsed.error()}),
                           kSaveFailedToastMs, context_.stage);
      return false;
    }
  }
  // Written only when changed, so an untouched row leaves the element as it was.
  if (address != _settingsXML->value("mirror")) _settingsXML->setValue("mirror", address);
  return true;
}

void SettingsView::listItemClickHandler(Part& row) {
  ScreenData data;
  data.itemData = row.name;
  context_.nav.push("SettingsOptionView", std::move(data));
}

void SettingsView::saveSettingsHandler() {
  // One save at a time: the screen goes home once the file holds it.
  if (saving_) return;
  std::string& every = captureSettingsList_->row(kCaptureEveryRow).itemValue().text;
  _settingsXML->setValue("captureEvery", std::to_string(SettingsValues::number(atLeastOne(every))));
  std::string& limit = captureSettingsList_->row(kLimitValueRow).itemValue().text;
  _settingsXML->setValue("limitValue", atLeastOne(limit));
  // Nothing is saved while the place or the mirror is wrong: the user mends it and saves again.
  if (!takeLocation() || !takeMirror()) return;
  saving_ = true;
  const Status asked =
      settings_.saveSettings(_settingsXML->toString(),
                             [this, watch = lifetime_.watch(), &settings = settings_,
                              &stage = context_.stage, copy = _settingsXML](const Status& saved) {
                               if (!saved.ok()) {
                                 // Said even when the screen was left meanwhile: the user believes
                                 // it saved.
                                 saveFailed(saved, stage);
                                 if (watch.alive()) saving_ = false;
                                 return;
                               }
                               // Saved: the copy is spent, also when the back key left it in place
                               // meanwhile.
                               if (settings.tmpSettingsXML == copy) settings.tmpSettingsXML.reset();
                               if (watch.alive()) context_.nav.popToFirst();
                             });
  if (!asked.ok()) {
    saving_ = false;
    saveFailed(asked, context_.stage);
  }
}

void SettingsView::saveFailed(const Status& saved, Stage& stage) {
  // The working copy stays, so the user can free some room and save again.
  thrownMessage::raise(tr("Settings could not be saved: ") + saved.error(), kSaveFailedToastMs,
                       stage);
}

void SettingsView::backButtonClickHandler() {
  settings_.tmpSettingsXML.reset();
  context_.nav.popToFirst();
}

}  // namespace kadrel
