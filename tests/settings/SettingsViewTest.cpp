/*
 * Drives the settings screen with taps, typed text and drags, and checks what its rows show and
 * what a save stores. The stored record fills the rows on opening, and picker choices go into a
 * working copy, tmpSettingsXML. Typed text stays in its row until Save, which checks it, writes
 * the file and goes home once that has worked. A refused or failed save keeps the screen open with
 * the reason in a toast. Cases that loop set up the app or the stage anew for each entry, as a
 * save in one pass would change the next.
 */
#include <gtest/gtest.h>

#include "SettingsScreensFixture.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

using SettingsScreen = SettingsScreensFixture;

TEST_F(SettingsScreen, DefaultSettingsShowInTheirRows) {
  start();
  openSettings();
  ASSERT_EQ(active(), "SettingsView");
  // The rows show labels and not the stored texts: disk appears as Disk, 720x480 as 480p, auto as
  // Automatic, an empty captureWindow as All day and an empty stamp as Off.
  const struct {
    const char* row;
    const char* value;
  } rows[] = {
      {"captureEveryListItem", "5"},
      {"captureModeListItem", "Disk"},
      {"timeScaleListItem", "Seconds"},
      {"limitModeListItem", "User"},
      {"limitValueListItem", ""},
      {"resolutionListItem", "480p"},
      {"framesPerSecondListItem", "30"},
      {"showTempListItem", "No"},
      {"deleteOnExitListItem", "No"},
      {"cameraListItem", "Automatic"},
      {"captureWindowListItem", "All day"},
      {"locationListItem", ""},
      {"mirrorListItem", ""},
      {"stampListItem", "Off"},
  };
  for (const auto& r : rows) EXPECT_EQ(shown(r.row), r.value) << r.row;
  // Every section has a part of this name; the search is expected to end at the one in the topmost
  // section.
  EXPECT_EQ(findOnStage(test.stage, "headerTitle")->text, "CAMERA");
  EXPECT_EQ(findOnStage(test.stage, "titleText")->text, "Settings");
}

TEST_F(SettingsScreen, SectionsListTheirRowsInOrderAndFitTheDisplay) {
  start();
  openSettings();
  auto& view = *dynamic_cast<SettingsView*>(test.nav.activeScreen());
  // Listed from top to bottom. The loop depends on this order, as it compares each section's top
  // with the bottom of the one before.
  const struct {
    SettingsSection& section;
    const char* name;
    const char* header;
    std::vector<std::string> rows;
  } sections[] = {
      {view.cameraSettingsList(), "cameraSettingsList", "CAMERA", {"cameraListItem"}},
      {view.captureSettingsList(),
       "captureSettingsList",
       "CAPTURE SETTINGS",
       {"captureEveryListItem", "captureModeListItem", "timeScaleListItem", "limitModeListItem",
        "limitValueListItem", "captureWindowListItem", "locationListItem", "mirrorListItem"}},
      {view.renderSettingsList(),
       "renderSettingsList",
       "RENDER SETTINGS",
       {"resolutionListItem", "framesPerSecondListItem", "stampListItem"}},
      {view.otherSettingsList(),
       "otherSettingsList",
       "OTHER SETTINGS",
       {"showTempListItem", "deleteOnExitListItem"}},
  };
  double previousBottom = 0;
  for (const auto& s : sections) {
    EXPECT_EQ(findOnStage(test.stage, s.name), &s.section);
    listRegularClip& list = s.section.list();
    EXPECT_EQ(list.get("headerTitle").text, s.header);
    ASSERT_EQ(list.listItemData.size(), s.rows.size());
    // The expected position grows by each row's height plus one. Three rows of height h stand at
    // 0, h + 1 and 2h + 2, and startY ends at 3h + 3, where a further row would go.
    double y = 0;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
      Part& item = *list.listItemData[i];
      EXPECT_EQ(item.name, s.rows[i]);
      EXPECT_EQ(item.parent(), &list.get("listContainerClip"));
      EXPECT_EQ(item.y, y) << "rows stack one pixel apart";
      y += item.height + 1;
    }
    EXPECT_EQ(list.startY, y);
    // Sections have different parents' coordinates to deal with, so their edges are compared on
    // the stage.
    const Point top = list.toStage({0, 0});
    EXPECT_GE(top.y, previousBottom) << s.header << " overlaps the section above";
    previousBottom = list.toStage({0, list.height}).y;
  }
  Part& saveButton = row("saveSettingsButton");
  EXPECT_GE(saveButton.toStage({0, 0}).y, previousBottom);
  // Save lies below the fold of a 480 x 800 display: scrolled to the end, it stands whole.
  view.scroller().scrollTo(view.scroller().maxScroll());
  EXPECT_LE(saveButton.toStage({0, saveButton.height}).y, 800);
  EXPECT_GE(saveButton.toStage({0, 0}).y, 90) << "below the title bar";
}

TEST_F(SettingsScreen, LimitValueRowIsDimmedAndDeafOnlyInUserMode) {
  const struct {
    const char* mode;
    bool enabled;
  } cases[] = {{"user", false}, {"frame", true}, {"time", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The limit is 40 in all three modes, so the mode alone, and not an empty value, explains why
    // the row is dimmed.
    startWith({{"limitMode", c.mode}, {"limitValue", "40"}});
    openSettings();
    Part& limitRow = row("limitValueListItem");
    EXPECT_EQ(limitRow.alpha, c.enabled ? 1.0 : 0.25);
    focusField("limitValueListItem");
    // A dimmed row must also refuse the focus, otherwise the user could edit a limit that is not
    // in use.
    EXPECT_EQ(test.stage.focus() != nullptr, c.enabled);
    leaveField();
  }
}

TEST_F(SettingsScreen, ChoosingALimitModeEnablesTheLimitRow) {
  start();
  openSettings();
  // The default mode is user, so the limit row starts out dimmed. Back from the picker, the screen
  // has to show the row enabled without a save in between.
  pick("limitModeListItem", "Frame");
  ASSERT_EQ(active(), "SettingsView");
  EXPECT_EQ(shown("limitModeListItem"), "Frame");
  EXPECT_EQ(row("limitValueListItem").alpha, 1.0);
  type("limitValueListItem", "120");
  EXPECT_EQ(shown("limitValueListItem"), "120");
}

TEST_F(SettingsScreen, NumberFieldsEmptyOnFocusAndRestoreWhenLeftEmptyOrZero) {
  start();
  openSettings();
  focusField("captureEveryListItem");
  EXPECT_EQ(shown("captureEveryListItem"), "");
  // The field is empty while it is being edited, so the old text is kept here for the case that
  // nothing usable is typed.
  EXPECT_EQ(static_cast<settingsListItem&>(row("captureEveryListItem")).tempItemValue, "5");
  // The field keeps digits only, so 9a-8. becomes 98, and at most five of them, so 1234567 becomes
  // 12345. A text worth zero, such as 000, brings back the 5, while 007 is not zero and stays as
  // typed, zeros included.
  const struct {
    const char* typed;
    const char* kept;
  } cases[] = {
      {"", "5"},       {"0", "5"},           {"000", "5"},   {"12", "12"},
      {"9a-8.", "98"}, {"1234567", "12345"}, {"007", "007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    type("captureEveryListItem", c.typed);
    leaveField();
    EXPECT_EQ(shown("captureEveryListItem"), c.kept);
    type("captureEveryListItem", "5");  // back to the start for the next case
    leaveField();
  }
}

TEST_F(SettingsScreen, SaveWritesTheNumberFieldsByTheirRules) {
  // The interval is stored as a number, so 0030 becomes 30, but the limit is stored as text and
  // keeps its zeros. An empty limit is stored as 1. A typed limit of 0 ends there too: the field
  // takes back its old text, which is empty, and that is saved as 1.
  const struct {
    const char* every;
    const char* limit;
    const char* storedEvery;
    const char* storedLimit;
  } cases[] = {
      {"0030", "0030", "30", "0030"},
      {"12", "", "12", "1"},
      {"007", "5", "7", "5"},
      {"", "0", "5", "1"},  // left empty: the field took its old text back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.every) + " / " + c.limit);
    // Any mode but user will do here; in user mode the limit row would take no text.
    startWith({{"limitMode", "frame"}});
    openSettings();
    type("captureEveryListItem", c.every);
    type("limitValueListItem", c.limit);
    save();
    const auto stored = XmlRecord::parse(storedFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("captureEvery"), c.storedEvery);
    EXPECT_EQ(stored->value("limitValue"), c.storedLimit);
  }
}

TEST_F(SettingsScreen, EnterEndsTheEditingOfANumberFieldAndKeepsItsNumber) {
  start();
  openSettings();
  type("captureEveryListItem", "12");
  test.stage.keyDown(KEY_ENTER);
  EXPECT_EQ(test.stage.focus(), nullptr);
  EXPECT_EQ(shown("captureEveryListItem"), "12");
  // The number that returns is the one shown before this edit, 12, and not the 5 that is still
  // stored.
  type("captureEveryListItem", "0");
  test.stage.keyDown(KEY_ENTER);
  EXPECT_EQ(test.stage.focus(), nullptr);
  EXPECT_EQ(shown("captureEveryListItem"), "12") << "a zero gives the old number back";
  save();
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("captureEvery"), "12");
}

TEST_F(SettingsScreen, TheListScrollsSoThatSaveIsReachableAtEveryStageSize) {
  // The sizes go down to stages only 120 pixels wide or high, where the list has little room left
  // beside the other parts.
  const struct {
    int width;
    int height;
  } sizes[] = {{480, 800}, {480, 600}, {800, 480}, {320, 480}, {120, 800}, {480, 120}, {120, 120}};
  start();
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    // The stage is resized before the screen opens, so each pass tests a layout made for that
    // size.
    test.stage.resize(size.width, size.height);
    openSettings();
    auto& view = *dynamic_cast<SettingsView*>(test.nav.activeScreen());
    Scroller& list = view.scroller();
    EXPECT_EQ(list.toStage({0, list.height}).y, size.height) << "the list ends at the bottom";
    Part& save = row("saveSettingsButton");
    // At some sizes the button may be in view from the start. The hit test has to agree with this
    // either way: found when its lower edge is on the stage, not found when it is cut off.
    const bool shownAtOnce = save.toStage({0, save.height}).y <= size.height;
    EXPECT_EQ(test.stage.hitTest(save.stageCentre()) == &save, shownAtOnce)
        << "a button scrolled out of view takes no touch";
    // Drags in the margin beside the sections, where nothing but the list takes the press.
    const double dragX = 4;
    const double top = list.toStage({0, 0}).y;
    // One drag runs from the lower edge of the list to its top, so it covers at most about one
    // list height and several may be needed. The cap of 100 ends the loop if the list does not
    // move.
    for (int drag = 0; drag < 100 && list.scrollOffset() < list.maxScroll(); ++drag) {
      test.stage.pointerDown({dragX, top + list.height - 1});
      test.stage.pointerMove({dragX, top});
      test.stage.pointerUp({dragX, top});
    }
    EXPECT_EQ(list.scrollOffset(), list.maxScroll());
    const double centre = save.stageCentre().y;
    EXPECT_GT(centre, top);
    EXPECT_LT(centre, size.height);
    // On a very low stage the list can be lower than the button. Then the button cannot show
    // whole, and it is enough that its centre, checked above, can be touched.
    if (list.height >= save.height) {
      EXPECT_GE(save.toStage({0, 0}).y, top) << "Save shows whole where it fits";
      EXPECT_LE(save.toStage({0, save.height}).y, size.height);
    }
    EXPECT_TRUE(tap(test.stage, "saveSettingsButton"));
    // The screen goes home after the worker has written the file, so the next pass would otherwise
    // start from the wrong screen.
    settle();
    EXPECT_EQ(active(), "StartView");
  }
}

TEST_F(SettingsScreen, StoredNumbersWithBlanksAreSavedAsTheirNumber) {
  startWith({{"captureEvery", " 7 "}, {"limitMode", "frame"}, {"limitValue", " 40"}});
  openSettings();
  // Neither field was touched, so this shows what a save does to stored text: the interval passes
  // through a number and loses its blanks, the limit does not.
  save();
  const auto stored = XmlRecord::parse(storedFile());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->value("captureEvery"), "7");
  EXPECT_EQ(stored->value("limitValue"), " 40") << "the limit is stored as it stands";
}

TEST_F(SettingsScreen, AFailedSaveSaysWhyKeepsTheWorkingCopyAndASecondSaveSucceeds) {
  start();
  openSettings();
  pick("captureModeListItem", "Memory");
  type("captureEveryListItem", "12");
  // Stays in force until it is cleared below, so the first save fails and the second does not.
  files.writeFailure = "No space left on device";
  save();
  EXPECT_EQ(toastText(), "Settings could not be saved: Cannot save " + settingsPath().string() +
                             ": No space left on device");
  EXPECT_EQ(active(), "SettingsView");
  EXPECT_EQ(shown("captureModeListItem"), "Memory");
  EXPECT_EQ(shown("captureEveryListItem"), "12");
  // The working copy has to outlive the failure, since it holds the picker's choice that the
  // second save needs.
  ASSERT_NE(settings->tmpSettingsXML, nullptr);
  EXPECT_EQ(settings->tmpSettingsXML->value("captureMethod"), "memory");
  EXPECT_EQ(settings->settingsXML->value("captureMethod"), "disk") << "nothing took effect";
  EXPECT_EQ(storedFile(), Settings::defaultText());

  // Nothing is picked or typed again: memory comes from the working copy and 12 from the field.
  files.writeFailure.clear();
  save();
  EXPECT_EQ(active(), "StartView");
  EXPECT_EQ(settings->tmpSettingsXML, nullptr);
  EXPECT_EQ(settings->settingsXML->value("captureMethod"), "memory");
  const auto stored = XmlRecord::parse(storedFile());
  EXPECT_EQ(stored->value("captureMethod"), "memory");
  EXPECT_EQ(stored->value("captureEvery"), "12");
}

// The rule for an empty limit applies in user mode as well. A first save with no edits therefore
// already differs from the default file, with 1 in limitValue.
TEST_F(SettingsScreen, FirstSaveWithAnEmptyLimitWritesOneEvenWhileTheRowIsDisabled) {
  start();
  openSettings();
  save();
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("limitValue"), "1");
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("limitMode"), "user");
}

TEST_F(SettingsScreen, SavePutsTheWorkingCopyIntoEffectAndGoesHome) {
  start();
  openSettings();
  pick("captureModeListItem", "Memory");
  type("captureEveryListItem", "12");
  save();
  // A single StartView is left, so Save returns to the existing home screen and does not put
  // another on top.
  EXPECT_EQ(test.nav.names(), std::vector<std::string>{"StartView"});
  EXPECT_EQ(settings->tmpSettingsXML, nullptr);
  EXPECT_EQ(context.settings, settings->settingsXML);
  EXPECT_EQ(settings->settingsXML->value("captureMethod"), "memory");
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "12");
  EXPECT_EQ(storedFile(), settings->settingsXML->toString());

  // The working copy is gone, so this visit has to start from the saved record.
  openSettings();
  EXPECT_EQ(shown("captureModeListItem"), "Memory");
  EXPECT_EQ(shown("captureEveryListItem"), "12");
}

// The back button drops the working copy, while the back key leaves it for the next visit. Neither
// changes the record in effect or the file.
TEST_F(SettingsScreen, UnsavedChoicesAndHowEachWayOutTreatsThem) {
  const struct {
    const char* way;
    bool kept;
  } cases[] = {{"back button", false}, {"back key", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    // The pass before ended with a save, which wrote at least a limitValue of 1. Without a fresh
    // start the file could not match defaultText() below.
    startFresh();
    openSettings();
    pick("captureModeListItem", "Memory");
    EXPECT_EQ(shown("captureModeListItem"), "Memory");
    if (c.kept) {
      backKey();
    } else {
      backButton();
    }
    EXPECT_EQ(test.nav.names(), std::vector<std::string>{"StartView"});
    EXPECT_EQ(settings->settingsXML->value("captureMethod"), "disk");
    EXPECT_EQ(storedFile(), Settings::defaultText());

    openSettings();
    EXPECT_EQ(shown("captureModeListItem"), c.kept ? "Memory" : "Disk");
    // Saving shows that the reopened row tells the truth about the working copy, as the choice now
    // reaches the file.
    save();
    EXPECT_EQ(XmlRecord::parse(storedFile())->value("captureMethod"), c.kept ? "memory" : "disk");
  }
}

TEST_F(SettingsScreen, ATypedNumberIsGoneAfterAVisitToAPicker) {
  start();
  openSettings();
  type("captureEveryListItem", "77");
  // A picker replaces the screen, and the rows are filled again from the working copy on return.
  // The 77 was only in its field, so the 5 comes back.
  openPicker("timeScaleListItem");
  backButton();
  ASSERT_EQ(active(), "SettingsView");
  EXPECT_EQ(shown("captureEveryListItem"), "5");
}

TEST_F(SettingsScreen, PickerOpensOnThePressWithTheRowName) {
  start();
  openSettings();
  EXPECT_TRUE(pressOn(test.stage, "resolutionListItem"));
  EXPECT_EQ(active(), "SettingsOptionView") << "before the release";
  // The row name is how the picker learns which setting it is to change, so renaming a row affects
  // the picker too.
  EXPECT_EQ(test.nav.activeScreen()->data().itemData, "resolutionListItem");
  // The finger is still down when the picker appears, so its release lands on the new screen. It
  // must not choose an option or close the picker there.
  test.stage.pointerUp({240, 400});
  settle();
  EXPECT_EQ(active(), "SettingsOptionView");
}

TEST_F(SettingsScreen, PressedLooksLastUntilTheNextReleaseAnywhere) {
  start();
  openSettings();
  auto& view = *dynamic_cast<SettingsView*>(test.nav.activeScreen());
  view.scroller().scrollTo(view.scroller().maxScroll());
  Part& saveButton = row("saveSettingsButton");
  EXPECT_TRUE(pressOn(test.stage, "saveSettingsButton"));
  EXPECT_EQ(saveButton.look, 2);
  // The release is far from the button. It has to restore the normal look, 1 instead of 2, without
  // counting as a tap.
  test.stage.pointerUp({5, 5});
  EXPECT_EQ(saveButton.look, 1);
  EXPECT_EQ(active(), "SettingsView") << "released elsewhere: no save";
  EXPECT_EQ(storedFile(), Settings::defaultText());

  // Fetched before the press, because the press opens the picker over this screen. The reference
  // must not be used after settle(), when the covered screen may be gone.
  Part& background = row("showTempListItem").get("listItemBackgroundClip");
  EXPECT_TRUE(pressOn(test.stage, "showTempListItem"));
  EXPECT_EQ(background.look, 2);  // the covered screen is destroyed only after this event
  test.stage.pointerUp({5, 5});
  EXPECT_EQ(background.look, 1);
  settle();
}

TEST_F(SettingsScreen, UnknownStoredValuesShowAFallback) {
  startWith({{"captureMethod", "tape"},
             {"timeScale", "hours"},
             {"limitMode", ""},
             {"resolution", "640x360"},
             {"fps", "5"},
             {"showTemp", "1"},
             {"deleteExit", "YES"},
             {"captureWindow", "sunrise-30m-sunset+15m"},
             {"stamp", "%d.%m.%Y"}});
  openSettings();
  // Three kinds of fallback: codes with a fixed set of labels show default, an unknown resolution
  // shows 240p, and frame rate, window and stamp show the stored text itself. YES is unknown as
  // well, so the match depends on case.
  const struct {
    const char* row;
    const char* value;
  } rows[] = {
      {"captureModeListItem", "default"},  {"timeScaleListItem", "default"},
      {"limitModeListItem", "default"},    {"resolutionListItem", "240p"},
      {"framesPerSecondListItem", "5"},    {"showTempListItem", "default"},
      {"deleteOnExitListItem", "default"}, {"captureWindowListItem", "sunrise-30m-sunset+15m"},
      {"stampListItem", "%d.%m.%Y"},
  };
  for (const auto& r : rows) EXPECT_EQ(shown(r.row), r.value) << r.row;
  EXPECT_EQ(row("limitValueListItem").alpha, 1.0) << "only \"user\" disables the limit";
}

TEST_F(SettingsScreen, CaptureWindowLocationAndStampAreSavedAndReadBackAfterARestart) {
  start();
  openSettings();
  EXPECT_EQ(row("locationListItem").alpha, 0.25) << "all day needs no place";
  // As with the limit, the dimmed row must not take the focus either.
  focusField("locationListItem");
  EXPECT_EQ(test.stage.focus(), nullptr);
  // This window depends on the sun, and so on the place, which is what enables the location row.
  pick("captureWindowListItem", "Sunrise to sunset");
  pick("stampListItem", "Date and time");
  EXPECT_EQ(row("locationListItem").alpha, 1.0);
  // Typed with a blank after the comma, which the stored form no longer has.
  retype("locationListItem", "40.4168, -3.7038");
  leaveField();
  save();
  EXPECT_EQ(active(), "StartView");
  const std::string file = storedFile();
  EXPECT_NE(file.find("<captureWindow>sunrise-sunset</captureWindow>"), std::string::npos) << file;
  EXPECT_NE(file.find("<location>40.4168,-3.7038</location>"), std::string::npos) << file;
  EXPECT_NE(file.find("<stamp>%Y-%m-%d %H:%M</stamp>"), std::string::npos) << file;

  // A new start reads everything from the file, so these labels prove that the stored texts are
  // turned back into the same choices.
  start();
  openSettings();
  EXPECT_EQ(shown("captureWindowListItem"), "Sunrise to sunset");
  EXPECT_EQ(shown("locationListItem"), "40.4168,-3.7038");
  EXPECT_EQ(shown("stampListItem"), "Date and time");
}

TEST_F(SettingsScreen, AFileWithoutTheWindowKeyCapturesAllDay) {
  // A file written before the capture window was a setting.
  std::string file = Settings::defaultText();
  const std::string line = "\t<captureWindow></captureWindow> \n";
  // The line must match the default text exactly, trailing blank included. If it did not, find()
  // would return npos and erase() would throw, so the case stops here with a clear failure.
  ASSERT_NE(file.find(line), std::string::npos);
  file.erase(file.find(line), line.size());
  writeFile(file);
  start();
  // The version is still 1.1, so a missing key is taken as empty and does not cause a reset.
  EXPECT_FALSE(settings->showRecentChanges) << "the user's settings stay";
  openSettings();
  EXPECT_EQ(shown("captureWindowListItem"), "All day");
  EXPECT_EQ(row("locationListItem").alpha, 0.25);
  save();
  EXPECT_EQ(active(), "StartView") << "no place is asked for";
}

TEST_F(SettingsScreen, AWrongLocationIsSaidAndTheStoredOneStays) {
  const std::string noPlace =
      "The capture window needs a location: latitude,longitude such as 40.4168,-3.7038";
  const std::string badPlace =
      "Not a location: type latitude (-90 to 90),longitude (-180 to 180) such as "
      "40.4168,-3.7038";
  // The empty text gets its own message, because a dawn-dusk window cannot do without a place. The
  // others fail as places: 91 is beyond 90 degrees, -181 beyond -180, 69.65 is one number,
  // 69.65,18.96,3 is three, and the last has no digits.
  const struct {
    const char* typed;
    const std::string& message;
  } cases[] = {
      {"", noPlace},
      {"91,18.96", badPlace},
      {"69.65", badPlace},
      {"69.65,-181", badPlace},
      {"69.65,18.96,3", badPlace},
      {"-,.", badPlace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    startWith({{"captureWindow", "dawn-dusk"}, {"location", "69.65,18.96"}});
    openSettings();
    retype("locationListItem", c.typed);
    leaveField();
    save();
    EXPECT_EQ(active(), "SettingsView") << "the user mends the place";
    EXPECT_EQ(toastText(), c.message);
    // The field takes the stored place back, so the refused text is no longer on the screen when
    // the user tries again.
    EXPECT_EQ(shown("locationListItem"), "69.65,18.96");
    EXPECT_NE(storedFile().find("<location>69.65,18.96</location>"), std::string::npos);
    // Lets this message run out, so that the next pass reads its own.
    test.loop.advance(5000);
  }
}

TEST_F(SettingsScreen, TheMirrorAddressIsSavedReadBackAfterARestartAndEmptiedToTurnItOff) {
  const std::string address = "s3://kadrel-frames/garden?endpoint=http://127.0.0.1:7480";
  start();
  openSettings();
  EXPECT_EQ(shown("mirrorListItem"), "") << "off by default";
  // The blanks around the address are there to be cut off by the save.
  retype("mirrorListItem", "  " + address + " ");
  leaveField();
  save();
  EXPECT_EQ(active(), "StartView");
  EXPECT_NE(storedFile().find("<mirror>" + address + "</mirror>"), std::string::npos)
      << storedFile();
  EXPECT_EQ(settings->settingsXML->value("mirror"), address);

  start();
  openSettings();
  EXPECT_EQ(shown("mirrorListItem"), address);
  // An empty text is a valid entry here and turns the mirror off, unlike in the number fields,
  // where it brings the old value back.
  retype("mirrorListItem", "");
  leaveField();
  save();
  EXPECT_EQ(active(), "StartView");
  EXPECT_EQ(settings->settingsXML->value("mirror"), "");
  // A last start shows that the emptied address also reached the file and does not return from
  // there.
  start();
  EXPECT_EQ(settings->settingsXML->value("mirror"), "") << storedFile();
}

TEST_F(SettingsScreen, AWrongMirrorAddressIsSaidAndTheStoredOneStays) {
  const std::string stored = "s3://kadrel-frames/garden?endpoint=http://127.0.0.1:7480";
  // Every message ends with this pattern, after the reason that fits the typed address.
  const std::string form = " (s3://BUCKET/PREFIX?endpoint=http://HOST:PORT)";
  // Keys, so the stored mirror is in use and start-up has nothing to say.
  const ScopedEnvironment access("AWS_ACCESS_KEY_ID", "KEY");
  const ScopedEnvironment secret("AWS_SECRET_ACCESS_KEY", "SECRET");
  const struct {
    const char* typed;
    std::string message;
  } cases[] = {
      {"kadrel-frames/garden",
       "Not a mirror address: The object store address \"kadrel-frames/garden\" does not begin "
       "with s3://" +
           form},
      {"s3://kadrel-frames/garden",
       "Not a mirror address: The object store address names no endpoint" + form},
      {"s3://x/garden?endpoint=http://127.0.0.1:7480",
       "Not a mirror address: The object store address has a bucket \"x\" that is not 3 to 63 "
       "lower-case letters, digits, dots and hyphens" +
           form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    startWith({{"mirror", stored}});
    openSettings();
    retype("mirrorListItem", c.typed);
    leaveField();
    save();
    EXPECT_EQ(active(), "SettingsView") << "the user mends the address";
    EXPECT_EQ(toastText(), c.message);
    EXPECT_EQ(shown("mirrorListItem"), stored);
    EXPECT_NE(storedFile().find("<mirror>" + stored + "</mirror>"), std::string::npos);
    // The record in use is checked besides the file, as a refused address must not take effect
    // even for the current run.
    EXPECT_EQ(settings->settingsXML->value("mirror"), stored);
    test.loop.advance(5000);
  }
}

}  // namespace
}  // namespace kadrel
