#include <gtest/gtest.h>

#include "SettingsScreensFixture.h"

namespace kadrel {
namespace {

using OptionPicker = SettingsScreensFixture;

TEST_F(OptionPicker, EachSettingsRowOpensItsTableWithTheDefaultMarked) {
  const struct {
    const char* row;
    const char* title;
    const char* header;
    std::vector<std::string> options;
    const char* marked;
    const char* picture;  // empty: no picture
  } cases[] = {
      {"captureModeListItem",
       "Capture Settings",
       "CAPTURE MODE",
       {"Disk", "Memory"},
       "Disk",
       "captureModeImage"},
      {"timeScaleListItem",
       "Capture Settings",
       "TIME SCALE",
       {"Minutes", "Seconds"},
       "Seconds",
       "timeScaleImage"},
      {"limitModeListItem",
       "Capture Settings",
       "LIMIT MODE",
       {"Frame", "Time", "User"},
       "User",
       "limitModeImage"},
      {"resolutionListItem",
       "Render Settings",
       "CAPTURE RESOLUTION",
       {"240p", "320p", "480p", "720p"},
       "480p",
       "captureResolutionFullImage"},
      {"framesPerSecondListItem",
       "Render Settings",
       "FRAMES PER SECOND",
       {"05", "10", "30", "60"},
       "30",
       ""},
      {"captureWindowListItem",
       "Capture Settings",
       "CAPTURE WINDOW",
       {"All day", "Sunrise to sunset", "Dawn to dusk"},
       "All day",
       ""},
      {"stampListItem",
       "Render Settings",
       "TIME STAMP",
       {"Off", "Date and time", "Time"},
       "Off",
       ""},
      {"showTempListItem",
       "Other Settings",
       "SHOW TEMPORARY FILES ON LIST",
       {"Yes", "No"},
       "No",
       "showTempImage"},
      {"deleteOnExitListItem",
       "Other Settings",
       "DELETE TEMPORARY FILES ON EXIT",
       {"Yes", "No"},
       "No",
       "deleteOnExitImage"},
  };
  start();
  openSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    openPicker(c.row);
    ASSERT_EQ(active(), "SettingsOptionView");
    EXPECT_EQ(findOnStage(test.stage, "titleText")->text, c.title);
    EXPECT_EQ(picker().optionList().get("headerTitle").text, c.header);
    EXPECT_EQ(picker().optionList().parent(), findOnStage(test.stage, "optionSettingsList"));
    EXPECT_EQ(optionTitles(), c.options);
    EXPECT_EQ(marked(), std::vector<std::string>{c.marked});
    for (optionListItem* option : options()) EXPECT_EQ(option->name, "optionListItem");

    Part* picture = findOnStage(test.stage, "definitionImage");
    if (*c.picture) {
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->currentLook()->artwork, c.picture);
      const Part& list = picker().optionList();
      EXPECT_GE(picture->toStage({0, 0}).y, list.toStage({0, list.height}).y) << "below the list";
      EXPECT_LE(picture->toStage({0, picture->height}).y, 800);
    } else {
      EXPECT_EQ(picture, nullptr);
    }
    backButton();
  }
}

TEST_F(OptionPicker, AChoiceGoesIntoTheWorkingCopyShowsOnReturnAndIsSavedAsIs) {
  const struct {
    const char* row;
    const char* choice;
    const char* element;
    const char* stored;
    const char* shownAfter;
  } cases[] = {
      {"captureModeListItem", "Memory", "captureMethod", "memory", "Memory"},
      {"timeScaleListItem", "Minutes", "timeScale", "minutes", "Minutes"},
      {"limitModeListItem", "Time", "limitMode", "time", "Time"},
      {"resolutionListItem", "720p", "resolution", "1080x720", "720p"},
      {"resolutionListItem", "320p", "resolution", "480x320", "320p"},
      {"framesPerSecondListItem", "05", "fps", "05", "05"},
      {"showTempListItem", "Yes", "showTemp", "yes", "Yes"},
      {"deleteOnExitListItem", "Yes", "deleteExit", "yes", "Yes"},
      {"stampListItem", "Date and time", "stamp", "%Y-%m-%d %H:%M", "Date and time"},
      {"stampListItem", "Time", "stamp", "%H:%M", "Time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.choice);
    startFresh();
    openSettings();
    pick(c.row, c.choice);
    ASSERT_EQ(active(), "SettingsView");
    EXPECT_EQ(settings->tmpSettingsXML->value(c.element), c.stored);
    EXPECT_EQ(settings->settingsXML->value(c.element),
              XmlRecord::parse(Settings::defaultText())->value(c.element))
        << "not in effect before Save";
    EXPECT_EQ(shown(c.row), c.shownAfter);

    openPicker(c.row);
    EXPECT_EQ(marked(), std::vector<std::string>{c.choice});
    backButton();

    save();
    EXPECT_EQ(XmlRecord::parse(storedFile())->value(c.element), c.stored);
    EXPECT_EQ(settings->settingsXML->value(c.element), c.stored);
  }
}

// The back key drops the whole working copy, not just the open picker's setting: capture mode and
// frame rate, picked earlier from other rows, return to "Disk" and "30".
TEST_F(OptionPicker, BackButtonKeepsEarlierChoicesButTheBackKeyDropsThem) {
  const struct {
    const char* way;
    bool kept;
  } cases[] = {{"back button", true}, {"back key", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    startFresh();
    openSettings();
    pick("captureModeListItem", "Memory");
    pick("framesPerSecondListItem", "60");
    openPicker("timeScaleListItem");
    if (c.kept) {
      backButton();
    } else {
      backKey();
    }
    ASSERT_EQ(active(), "SettingsView");
    EXPECT_EQ(shown("captureModeListItem"), c.kept ? "Memory" : "Disk");
    EXPECT_EQ(shown("framesPerSecondListItem"), c.kept ? "60" : "30");
    // No time scale was chosen in the picker, so both ways out leave the default.
    EXPECT_EQ(shown("timeScaleListItem"), "Seconds");

    pick("timeScaleListItem", "Minutes");  // a choice after the back key is kept
    save();
    const auto stored = XmlRecord::parse(storedFile());
    // After the back key the save holds only what was picked since: captureMethod is disk again
    // while timeScale is minutes.
    EXPECT_EQ(stored->value("captureMethod"), c.kept ? "memory" : "disk");
    EXPECT_EQ(stored->value("timeScale"), "minutes");
  }
}

TEST_F(OptionPicker, AValueThatMatchesNoOptionMarksNoneUntilAChoiceReplacesIt) {
  const struct {
    const char* row;
    const char* element;
    const char* stored;
    const char* choice;
    const char* replaced;
  } cases[] = {
      {"framesPerSecondListItem", "fps", "5", "10", "10"},
      {"captureModeListItem", "captureMethod", "Disk", "Disk", "disk"},
      {"resolutionListItem", "resolution", "640x360", "240p", "360x240"},
      {"deleteOnExitListItem", "deleteExit", "", "No", "no"},
      {"captureWindowListItem", "captureWindow", "sunrise-30m-sunset+15m", "Sunrise to sunset",
       "sunrise-sunset"},
      {"stampListItem", "stamp", "%d.%m.%Y", "Off", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    startWith({{c.element, c.stored}});
    openSettings();
    openPicker(c.row);
    EXPECT_EQ(marked(), std::vector<std::string>{});
    choose(c.choice);
    EXPECT_EQ(settings->tmpSettingsXML->value(c.element), c.replaced);
  }
}

TEST_F(OptionPicker, ChoiceRowsShowThePressedLookUntilTheNextReleaseAnywhere) {
  start();
  openSettings();
  openPicker("limitModeListItem");
  // The press below already leaves the picker, but its parts live until settle() runs the loop.
  // These two references are therefore good up to that call and must not be used after it.
  optionListItem& frame = *options()[0];
  Part& background = frame.get("listItemBackgroundClip");
  test.stage.pointerDown(frame.stageCentre());
  EXPECT_EQ(active(), "SettingsView") << "the choice is taken on the press";
  EXPECT_EQ(background.look, 2);
  // Released far from the row, so the look must be reset by a release at any point of the stage.
  test.stage.pointerUp({470, 790});
  EXPECT_EQ(background.look, 1);
  settle();
  EXPECT_EQ(shown("limitModeListItem"), "Frame");
}

constexpr const char* kCategories[] = {
    "Autos and Vehicles",
    "Comedy",
    "Education",
    "Entertainment",
    "Film and Animation",
    "Gaming",
    "HowTo & Style",
    "Music",
    "News & Politics",
    "Nonprofits & Activist",
    "People & Blogs",
    "Pets & Animals",
    "Science and Technology",
    "Sports",
    "Travel & Events",
};
// Paired with kCategories by index: entry 5 is "Games" for "Gaming". Keep both arrays equal in
// length and order, as the loop that reads them takes its bound from kCategories alone.
constexpr const char* kCodes[] = {"Autos",  "Comedy", "Education", "Entertainment", "Film",
                                  "Games",  "Howto",  "Music",     "News",          "Nonprofit",
                                  "People", "Pets",   "Tech",      "Sports",        "Travel"};

TEST_F(OptionPicker, CategoryChoiceGoesToTheUploadFormAndIsMarkedNextTime) {
  start();
  openCategories();
  EXPECT_EQ(findOnStage(test.stage, "titleText")->text, "Categories");
  EXPECT_EQ(picker().optionList().get("headerTitle").text, "YOUTUBE CATEGORIES");
  EXPECT_EQ(optionTitles(),
            std::vector<std::string>(std::begin(kCategories), std::end(kCategories)));
  // No category has been chosen yet, and unlike the settings rows this list has no default to
  // mark.
  EXPECT_EQ(marked(), std::vector<std::string>{});
  EXPECT_EQ(findOnStage(test.stage, "definitionImage"), nullptr);
  for (optionListItem* option : options()) EXPECT_EQ(option->name, "optionShortListItem");

  choose("Gaming");
  EXPECT_EQ(active(), "UploadView");
  // The code comes first and the shown title second.
  EXPECT_EQ(currentCat(), (std::vector<std::string>{"Games", "Gaming"}));
  EXPECT_EQ(settings->tmpSettingsXML, nullptr) << "the category leaves the settings alone";

  // Pushes the picker over the upload screen already there. openCategories() would put a second
  // upload screen on the stack first.
  ScreenData data;
  data.itemData = "YoutubeCategory";
  test.nav.push("SettingsOptionView", data);
  settle();
  EXPECT_EQ(marked(), std::vector<std::string>{"Gaming"});
  backButton();
  EXPECT_EQ(active(), "UploadView");
  EXPECT_EQ(currentCat(), (std::vector<std::string>{"Games", "Gaming"}));

  backKey();  // leaving the upload screen empties its form
  test.nav.push("UploadView");
  test.nav.push("SettingsOptionView", data);
  settle();
  // The mark follows currentCat, so it is gone once the form has been emptied.
  EXPECT_EQ(marked(), std::vector<std::string>{});
}

TEST_F(OptionPicker, EveryCategoryStandsForItsCode) {
  start();
  for (std::size_t i = 0; i < std::size(kCategories); ++i) {
    SCOPED_TRACE(kCategories[i]);
    openCategories();
    choose(kCategories[i]);
    EXPECT_EQ(currentCat(), (std::vector<std::string>{kCodes[i], kCategories[i]}));
    // openCategories() pushes an upload screen on each call, so without this the stack would grow
    // by one with every category.
    test.nav.popToFirst();
    settle();
  }
}

TEST_F(OptionPicker, TheLongCategoryListFitsTheDisplayOrScrolls) {
  start();
  openCategories();
  for (optionListItem* option : options()) {
    EXPECT_LE(option->toStage({0, option->height}).y, 800) << option->title();
  }

  // At the earlier size every row ended within 800; a height of 520 forces the list to scroll.
  test.stage.resize(480, 520);
  // The cast is unchecked: the part with this name has to exist and be a Scroller.
  auto& scroller = static_cast<Scroller&>(*findOnStage(test.stage, "optionScroller"));
  // With nothing to scroll, the checks below would not show that the last row can be reached.
  ASSERT_GT(scroller.maxScroll(), 0);
  EXPECT_LE(scroller.toStage({0, scroller.height}).y, 520);
  scroller.scrollTo(scroller.maxScroll());
  optionListItem& last = *options().back();
  // Half a pixel of tolerance absorbs rounding in the scrolled position.
  EXPECT_LE(last.toStage({0, last.height}).y, scroller.toStage({0, scroller.height}).y + 0.5);
  // choose() presses the centre of the row on the stage, so the row must have been scrolled into
  // view first.
  choose("Travel & Events");
  EXPECT_EQ(currentCat(), (std::vector<std::string>{"Travel", "Travel & Events"}));
}

}  // namespace
}  // namespace kadrel
