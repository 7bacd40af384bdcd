#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/CameraSwitch.h"
#include "settings/Settings.h"
#include "settings/SettingsOptionView.h"
#include "settings/SettingsView.h"
#include "shell/KadrelApp.h"
#include "shell/Main.h"
#include "support/TestApp.h"

namespace kadrel {

// A screen that only stands in for one the settings screens return to.
class StandInView : public Screen {
 public:
  explicit StandInView(const std::string& name, const ScreenData& data) : Screen(name, data) {}
};

// The file system with faults on demand for settings.xml: reads and writes of it fail with the
// given reason while one is set, and so does a write of text that holds failWhenHolding. While
// held, a write of it waits (on its worker) until released, for at most 10 s; every write of it
// asked for is logged.
class FaultySettingsFiles : public Files {
 public:
  Result<std::string> read(const fs::path& path, std::uint64_t maxBytes,
                           std::string storage) const override {
    if (path.filename() == "settings.xml" && !readFailure.empty()) {
      return Status::failure("Cannot read " + path.string() + ": " + readFailure);
    }
    return Files::read(path, maxBytes, std::move(storage));
  }
  Status write(const fs::path& path, std::string_view bytes) override {
    if (path.filename() != "settings.xml") return Files::write(path, bytes);
    {
      std::unique_lock lock(mutex_);
      released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
      written_.emplace_back(bytes);
    }
    if (!writeFailure.empty()) {
      return Status::failure("Cannot save " + path.string() + ": " + writeFailure);
    }
    if (!failWhenHolding.empty() && bytes.find(failWhenHolding) != std::string_view::npos) {
      return Status::failure("Cannot save " + path.string() + ": Input/output error");
    }
    return Files::write(path, bytes);
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // The texts of the writes of settings.xml so far.
  std::vector<std::string> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

  std::string readFailure;
  std::string writeFailure;
  std::string failWhenHolding;

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::vector<std::string> written_;
};

// The application with its settings store and the two settings screens (a stand-in for the
// upload screen), driven through the stage and the application's own back-key routing on the
// virtual loop. Its camera is the one the settings choose: each camera made is a fake, named in
// made, and the devices found are those of devices.
class SettingsScreensFixture : public ::testing::Test {
 protected:
  SettingsScreensFixture() { context.cameraSwitch = &cameraSwitch; }

  std::filesystem::path settingsPath() const { return context.paths.privateDir / "settings.xml"; }
  std::string storedFile() const { return test.files.read(settingsPath()).value_or("<missing>"); }
  void writeFile(const std::string& text) {
    EXPECT_TRUE(test.files.write(settingsPath(), text).ok());
  }

  // Starts the application (reading or creating settings.xml) on the home screen. Again in the
  // same test, it goes home and makes the store anew over the same folders, as the next run of
  // the application would read them.
  void start() {
    if (app) {
      // No screen may hold the old store while it is replaced.
      test.nav.popToFirst();
      test.nav.push("UploadView");
      settle();
      app->main()->settingsClass = std::make_unique<Settings>(context);
      currentCat().clear();
      test.nav.popToFirst();
    } else {
      app = std::make_unique<KadrelApp>(context);
      app->creationCompleteHandler();
      test.nav.registerScreen("UploadView", [](const ScreenData& d) {
        return std::make_unique<StandInView>("UploadView", d);
      });
    }
    settings = app->main()->settingsClass.get();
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

  // The device back key, as the application routes it.
  void backKey() {
    app->backKeyHandler();
    settle();
  }
  void backButton() {
    EXPECT_TRUE(tap(test.stage, "backButton"));
    settle();
  }
  // Scrolls down to Save, as a user does on a display too low for the whole screen, and taps it.
  void save() {
    if (auto* view = dynamic_cast<SettingsView*>(test.nav.activeScreen())) {
      view->scroller().scrollTo(view->scroller().maxScroll());
    }
    EXPECT_TRUE(tap(test.stage, "saveSettingsButton"));
    settle();
  }

  Part& row(const std::string& name) {
    Part* part = findOnStage(test.stage, name);
    if (!part) throw std::runtime_error("no row " + name);
    return *part;
  }
  std::string shown(const std::string& rowName) { return row(rowName).get("itemValue").text; }

  // Scrolls the settings screen, as a user does, until the row's centre is in view.
  void showRow(const std::string& rowName) {
    auto* view = dynamic_cast<SettingsView*>(test.nav.activeScreen());
    if (!view) return;
    Scroller& scroller = view->scroller();
    const double centre =
        row(rowName).stageCentre().y - scroller.toStage({0, 0}).y + scroller.scrollOffset();
    scroller.scrollTo(std::clamp(centre - scroller.height / 2, 0.0, scroller.maxScroll()));
  }
  // Opens a picker from its settings row.
  void openPicker(const std::string& rowName) {
    showRow(rowName);
    EXPECT_TRUE(tap(test.stage, rowName)) << rowName;
    settle();
  }

  // Number fields: a tap gives the focus, a tap on the title bar takes it away.
  void focusField(const std::string& rowName) {
    showRow(rowName);
    const Point centre = row(rowName).get("itemValue").stageCentre();
    test.stage.pointerDown(centre);
    test.stage.pointerUp(centre);
  }
  void type(const std::string& rowName, const std::string& text) {
    focusField(rowName);
    test.stage.typeText(text);
  }
  void leaveField() { tap(test.stage, "titleBar"); }
  // Deletes what a field holds, as a user does with backspace, and types text.
  void retype(const std::string& rowName, const std::string& text) {
    focusField(rowName);
    // As many presses as the text has bytes: enough for any text, and bounded if a press
    // stops deleting.
    for (std::size_t left = row(rowName).get("itemValue").text.size(); left > 0; --left) {
      test.stage.keyDown(KEY_BACKSPACE);
    }
    EXPECT_EQ(row(rowName).get("itemValue").text, "") << "backspace left text in " << rowName;
    test.stage.typeText(text);
  }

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

  // The upload form's category choice.
  std::vector<std::string>& currentCat() { return app->main()->uploadClass->currentCat; }

  // The text of the newest toast on the stage, or empty.
  std::string toastText() {
    std::string text;
    for (const auto& layer : test.stage.overlayLayer().children()) {
      if (Part* message = layer->find("messageText")) text = message->text;
    }
    return text;
  }

  TestContext test;
  std::vector<CameraDevice> devices;
  std::vector<std::string> made;
  FakeCamera* madeLast = nullptr;
  CameraSwitch cameraSwitch{test.loop,
                            [this](const CameraName& name) {
                              made.push_back(name.text());
                              auto camera = std::make_unique<FakeCamera>();
                              madeLast = camera.get();
                              return camera;
                            },
                            [this] { return devices; }};
  FaultySettingsFiles files;
  AppContext context{{test.loop, files, cameraSwitch, test.context.paths, test.context.config,
                      test.context.appDir, nullptr},
                     test.stage,
                     test.nav,
                     test.device,
                     test.links};
  std::unique_ptr<KadrelApp> app;
  Settings* settings = nullptr;
};

}  // namespace kadrel
