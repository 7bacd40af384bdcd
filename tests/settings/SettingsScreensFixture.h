#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "settings/SettingsOptionView.h"
#include "settings/SettingsView.h"
#include "support/TestApp.h"

namespace kadrel {

// A screen that only stands in for one the settings screens return to.
class StandInView : public Screen {
 public:
  explicit StandInView(const std::string& name, const ScreenData& data) : Screen(name, data) {}
};

// The settings store, the two settings screens and stand-ins for the home and upload screens,
// driven through the stage on the virtual loop.
class SettingsScreensFixture : public ::testing::Test {
 protected:
  std::filesystem::path settingsPath() const {
    return test.context.paths.privateDir / "settings.xml";
  }
  std::string storedFile() const { return test.files.read(settingsPath()).value_or("<missing>"); }
  void writeFile(const std::string& text) {
    EXPECT_TRUE(test.files.write(settingsPath(), text).ok());
  }

  // Makes the store (reading or creating settings.xml) and shows the home stand-in; again in
  // the same test, it starts the application anew over the same folders.
  void start() {
    if (test.nav.length() > 0) {
      test.nav.popToFirst();
      settle();
    }
    settings = std::make_unique<Settings>(test.context);
    currentCat.clear();
    if (test.nav.length() == 0) {
      registerScreens();
      test.nav.push("StartView");
    }
    settle();
  }
  // A first start: no settings.xml yet.
  void startFresh() {
    EXPECT_TRUE(test.files.remove(settingsPath()).ok());
    start();
  }
  // Starts with a settings.xml whose given elements differ from the defaults.
  void startWith(const std::vector<std::pair<std::string, std::string>>& values) {
    auto record = *XmlRecord::parse(Settings::defaultText());
    for (const auto& [element, value] : values) record.setValue(element, value);
    writeFile(record.toString());
    start();
  }

  // Runs what navigation left for later (destroying the screens that went away).
  void settle() { test.loop.runUntilIdle(); }
  std::string active() const { return test.nav.activeName(); }

  void registerScreens() {
    Navigator& nav = test.nav;
    nav.registerScreen("StartView", [](const ScreenData& d) {
      return std::make_unique<StandInView>("StartView", d);
    });
    nav.registerScreen("UploadView", [](const ScreenData& d) {
      return std::make_unique<StandInView>("UploadView", d);
    });
    nav.registerScreen("SettingsView", [this](const ScreenData& d) {
      return std::make_unique<SettingsView>(test.context, *settings, d);
    });
    nav.registerScreen("SettingsOptionView", [this](const ScreenData& d) {
      return std::make_unique<SettingsOptionView>(test.context, *settings, currentCat, d);
    });
  }

  void openSettings() {
    test.nav.push("SettingsView");
    settle();
  }
  void openCategories() {
    test.nav.push("UploadView");
    ScreenData data;
    data.itemData = "YoutubeCategory";
    test.nav.push("SettingsOptionView", data);
    settle();
  }

  // The device back key, routed as the application routes it for these two screens.
  void backKey() {
    if (active() == "SettingsView") {
      test.nav.popToFirst();
    } else if (active() == "SettingsOptionView") {
      settings->tmpSettingsXML.reset();
      test.nav.pop();
    }
    settle();
  }
  void backButton() {
    EXPECT_TRUE(tap(test.stage, "backButton"));
    settle();
  }
  void save() {
    EXPECT_TRUE(tap(test.stage, "saveSettingsButton"));
    settle();
  }

  Part& row(const std::string& name) {
    Part* part = findOnStage(test.stage, name);
    if (!part) throw std::runtime_error("no row " + name);
    return *part;
  }
  std::string shown(const std::string& rowName) { return row(rowName).get("itemValue").text; }

  // Opens a picker from its settings row.
  void openPicker(const std::string& rowName) {
    EXPECT_TRUE(tap(test.stage, rowName)) << rowName;
    settle();
  }

  // Number fields: a tap gives the focus, a tap on the title bar takes it away.
  void focusField(const std::string& rowName) {
    const Point centre = row(rowName).get("itemValue").stageCentre();
    test.stage.pointerDown(centre);
    test.stage.pointerUp(centre);
  }
  void type(const std::string& rowName, const std::string& text) {
    focusField(rowName);
    test.stage.typeText(text);
  }
  void leaveField() { tap(test.stage, "titleBar"); }

  SettingsOptionView& picker() {
    auto* view = dynamic_cast<SettingsOptionView*>(test.nav.activeScreen());
    if (!view) throw std::runtime_error("the picker is not showing");
    return *view;
  }
  std::vector<optionListItem*> options() {
    std::vector<optionListItem*> rows;
    for (Part* part : picker().optionList().listItemData) {
      rows.push_back(static_cast<optionListItem*>(part));
    }
    return rows;
  }
  std::vector<std::string> optionTitles() {
    std::vector<std::string> titles;
    for (optionListItem* option : options()) titles.push_back(option->title());
    return titles;
  }
  std::vector<std::string> marked() {
    std::vector<std::string> titles;
    for (optionListItem* option : options()) {
      if (option->chosen()) titles.push_back(option->title());
    }
    return titles;
  }
  // Presses the choice shown with that text and releases where it was.
  void choose(const std::string& title) {
    for (optionListItem* option : options()) {
      if (option->title() != title) continue;
      const Point centre = option->stageCentre();
      ASSERT_NE(test.stage.hitTest(centre), nullptr);
      test.stage.pointerDown(centre);
      test.stage.pointerUp(centre);
      settle();
      return;
    }
    FAIL() << "no choice " << title;
  }
  // Opens a picker from the settings screen and takes a choice there.
  void pick(const std::string& rowName, const std::string& title) {
    openPicker(rowName);
    choose(title);
  }

  TestContext test;
  std::unique_ptr<Settings> settings;
  std::vector<std::string> currentCat;
};

}  // namespace kadrel
