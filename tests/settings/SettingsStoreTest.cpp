/*
 * Exercises how the settings record is loaded, replaced and written back to its file. Each case
 * starts the app over a file it has put in place, or over none, then compares the record in use,
 * which Settings shares with the context, with the bytes on disk. A save swaps the record at once
 * while a worker writes the file, so final contents are compared after settle(). files.hold() and
 * files.release() stretch the time between, which lets a case look at the state while a write is
 * pending. A failed write has to bring the record back in line with the file.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SettingsScreensFixture.h"

namespace kadrel {
namespace {

using SettingsStore = SettingsScreensFixture;

TEST_F(SettingsStore, FirstStartWritesTheDefaultFileExactly) {
  start();
  // The comparison is byte for byte, with the tabs and the blank before each line break, so a
  // change in the writer's layout fails here even when every value is still right.
  EXPECT_EQ(storedFile(),
            "<kadrel_prefs> \n"
            "\t<captureEvery>5</captureEvery> \n"
            "\t<captureMethod>disk</captureMethod> \n"
            "\t<timeScale>seconds</timeScale> \n"
            "\t<limitMode>user</limitMode> \n"
            "\t<limitValue></limitValue> \n"
            "\t<resolution>720x480</resolution> \n"
            "\t<camera>auto</camera> \n"
            "\t<fps>30</fps> \n"
            "\t<stamp></stamp> \n"
            "\t<showTemp>no</showTemp> \n"
            "\t<deleteExit>no</deleteExit> \n"
            "\t<storeAccount>no</storeAccount> \n"
            "\t<youtube> \n"
            "\t\t<username></username> \n"
            "\t\t<password></password> \n"
            "\t</youtube> \n"
            "\t<captureWindow></captureWindow> \n"
            "\t<location></location> \n"
            "\t<mirror></mirror> \n"
            "\t<version>1.1</version> \n"
            "</kadrel_prefs> \n");
  // The literal above pins the text itself; this ties it to defaultText(), which later cases use
  // as the expected file.
  EXPECT_EQ(storedFile(), Settings::defaultText());
  // A missing file is a first start and not a reset, so the flag stays off, unlike for the
  // unusable files in the next case.
  EXPECT_FALSE(settings->showRecentChanges);
  EXPECT_EQ(settings->getSettings()->value("resolution"), "720x480");
  EXPECT_EQ(context.settings, settings->settingsXML);
}

// The version decides: missing, empty or outdated, it makes the whole file unusable, just as text
// that does not parse does. Nothing is carried over, so the 9, the account name and the password
// of the first file all have to be gone.
TEST_F(SettingsStore, UnusableFilesAreReplacedByTheDefaultsOnce) {
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"outdated version",
       "<kadrel_prefs><captureEvery>9</captureEvery><storeAccount>yes</storeAccount>"
       "<youtube><username>ann</username><password>secret</password></youtube>"
       "<version>1.0</version></kadrel_prefs>"},
      {"no version", "<kadrel_prefs><captureEvery>9</captureEvery></kadrel_prefs>"},
      {"empty version", "<kadrel_prefs><captureEvery>9</captureEvery><version/></kadrel_prefs>"},
      {"empty file", ""},
      {"not XML", "captureEvery=9 <kadrel_prefs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(c.file);
    start();
    EXPECT_TRUE(settings->showRecentChanges);
    EXPECT_EQ(storedFile(), Settings::defaultText());
    EXPECT_EQ(settings->settingsXML->value("captureEvery"), "5");
    EXPECT_EQ(settings->settingsXML->value("youtube/password"), "");
    EXPECT_EQ(settings->settingsXML->value("youtube/username"), "");
    EXPECT_EQ(settings->settingsXML->value("storeAccount"), "no");
    EXPECT_EQ(context.settings, settings->settingsXML);

    // This start reads the file that the reset has just written. Its version is the current 1.1,
    // so it counts as usable and the flag goes off again.
    start();
    EXPECT_FALSE(settings->showRecentChanges) << "the flag is for the run that reset only";
  }
}

TEST_F(SettingsStore, ReadsAFileWithAnotherRootNameAsIs) {
  // The root name differs but the version is 1.1, which is enough for the file to be accepted.
  const std::string file =
      "<prefs><captureEvery>9</captureEvery><fps>60</fps><version>1.1</version></prefs>";
  writeFile(file);
  start();
  EXPECT_FALSE(settings->showRecentChanges);
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "9");
  EXPECT_EQ(settings->settingsXML->value("fps"), "60");
  // Loading alone must not rewrite the file, even though most settings are missing from it.
  EXPECT_EQ(storedFile(), file);
}

TEST_F(SettingsStore, SavedSettingsAreInEffectAndReadBackAfterARestart) {
  start();
  // Kept to show that a save builds a new record: a holder of the old one goes on seeing 5 while
  // the new one says 42.
  const auto before = settings->settingsXML;
  auto changed = *XmlRecord::parse(Settings::defaultText());
  changed.setValue("captureEvery", "42");
  changed.setValue("youtube/username", "ann");
  EXPECT_TRUE(settings->saveSettings(changed.toString()).ok());

  EXPECT_NE(settings->settingsXML, before) << "a save replaces the record";
  EXPECT_EQ(settings->getSettings(), settings->settingsXML);
  EXPECT_EQ(context.settings, settings->settingsXML);
  EXPECT_EQ(before->value("captureEvery"), "5") << "an old reference keeps the old record";
  // The worker may not have written yet. Without this wait the file, and the second Settings
  // object below, could still show the defaults.
  settle();
  EXPECT_EQ(storedFile(), changed.toString());

  Settings restarted(context);
  EXPECT_FALSE(restarted.showRecentChanges);
  EXPECT_EQ(restarted.settingsXML->value("captureEvery"), "42");
  EXPECT_EQ(restarted.settingsXML->value("youtube/username"), "ann");
}

// The screen has no row for fromLaterBuild, so the element survives only if a save writes the
// whole loaded record with the changes applied, and not a new one built from the rows.
TEST_F(SettingsStore, UnknownElementsSurviveASaveFromTheSettingsScreen) {
  writeFile(
      "<kadrel_prefs><captureEvery>5</captureEvery><fromLaterBuild>kept</fromLaterBuild>"
      "<limitMode>user</limitMode><version>1.1</version></kadrel_prefs>");
  start();
  openSettings();
  type("captureEveryListItem", "8");
  save();
  const auto saved = XmlRecord::parse(storedFile());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->value("fromLaterBuild"), "kept");
  EXPECT_EQ(saved->value("captureEvery"), "8");
  EXPECT_EQ(saved->value("version"), "1.1");
}

TEST_F(SettingsStore, AFileThatCannotBeReadIsLeftAloneUntilTheUserSaves) {
  // This text is valid and current. Were it read, captureEvery would be 9, so the 5 expected below
  // proves that the defaults are running.
  const std::string kept =
      "<kadrel_prefs><captureEvery>9</captureEvery><version>1.1</version></kadrel_prefs>";
  const std::string path = settingsPath().string();
  // The last case pads the text with 1048577 - kept.size() blanks, which makes the file exactly
  // one byte larger than the 1048576 allowed.
  const struct {
    const char* what;
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directories(settingsPath()); },
       path + " is a folder"},
      {"no permission",
       [&] {
         writeFile(kept);
         files.readFailure = "Permission denied";
       },
       "Cannot read " + path + ": Permission denied"},
      {"over 1 MB", [&] { writeFile(kept + std::string((1 << 20) + 1 - kept.size(), ' ')); },
       path + " is too large (1048577 bytes; at most 1048576)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case left behind, the file, the read failure and the running app,
    // before make() sets up the next obstacle.
    test.files.remove(settingsPath()).ignoreFailure();
    files.readFailure.clear();
    app.reset();
    c.make();
    const bool folder = std::filesystem::is_directory(settingsPath());
    // The test reads through test.files, which readFailure does not affect, and with a limit of 2
    // MB so that the oversized file fits.
    const std::string before = folder ? "" : *test.files.read(settingsPath(), 2 << 20);

    start();
    EXPECT_EQ(toastText(), "Settings could not be read: " + c.reason + "; using the defaults");
    EXPECT_EQ(settings->settingsXML->value("captureEvery"), "5") << "the defaults run";
    EXPECT_EQ(context.settings, settings->settingsXML);
    EXPECT_FALSE(settings->showRecentChanges);
    EXPECT_EQ(std::filesystem::is_directory(settingsPath()), folder);
    if (!folder) {
      EXPECT_EQ(*test.files.read(settingsPath(), 2 << 20), before) << "left alone";
    }

    // Once the user saves, the file that was left alone may be overwritten, although it could not
    // be read.
    openSettings();
    type("captureEveryListItem", "8");
    save();
    // The first save fails on the folder and leaves the screen open, so the same screen can save
    // again once the folder is gone.
    if (folder) {
      EXPECT_EQ(active(), "SettingsView") << "a folder cannot take the settings";
      EXPECT_TRUE(std::filesystem::is_directory(settingsPath()));
      std::filesystem::remove(settingsPath());
      save();
    }
    EXPECT_EQ(active(), "StartView");
    EXPECT_EQ(XmlRecord::parse(*test.files.read(settingsPath()))->value("captureEvery"), "8");
    // The next case's message would wait behind this one's.
    test.loop.advance(10000);
  }
}

// The defaults with captureEvery set to every.
std::string settingsWithEvery(const std::string& every) {
  auto record = *XmlRecord::parse(Settings::defaultText());
  record.setValue("captureEvery", every);
  return record.toString();
}

TEST_F(SettingsStore, ASaveTakesEffectAtOnceAndReachesTheFileOnAWorker) {
  start();
  files.hold();
  std::vector<std::string> heard;
  // The returned status says that the save was accepted. Whether the file was written is told
  // later, through the callback.
  EXPECT_TRUE(settings
                  ->saveSettings(settingsWithEvery("42"),
                                 [&](const Status& saved) {
                                   heard.push_back(saved.ok() ? "saved" : saved.error());
                                 })
                  .ok());
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "42");
  EXPECT_EQ(context.settings, settings->settingsXML);
  EXPECT_EQ(storedFile(), Settings::defaultText()) << "the loop did not wait for the disk";
  EXPECT_TRUE(settings->writing());
  EXPECT_TRUE(heard.empty());

  files.release();
  settle();
  EXPECT_EQ(storedFile(), settingsWithEvery("42"));
  EXPECT_FALSE(settings->writing());
  EXPECT_EQ(heard, std::vector<std::string>{"saved"});
}

TEST_F(SettingsStore, SavesInARowEndWithTheNewestAndSkipTheTextsBetween) {
  start();
  // The start may have written the file already, so the writes are compared from this position on.
  const std::size_t earlier = files.written().size();
  files.hold();
  std::vector<std::string> heard;
  // With the worker held, 11 is the write under way and 12 waits. Then 13 takes the place of 12,
  // so two texts reach the disk for three saves.
  for (const char* every : {"11", "12", "13"}) {
    EXPECT_TRUE(settings
                    ->saveSettings(settingsWithEvery(every),
                                   [&heard, every](const Status& saved) {
                                     heard.push_back(every + std::string(saved.ok() ? " ok" : ""));
                                   })
                    .ok());
  }
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "13");
  files.release();
  settle();
  EXPECT_EQ(storedFile(), settingsWithEvery("13"));
  const std::vector<std::string> written = files.written();
  EXPECT_EQ(std::vector<std::string>(written.begin() + earlier, written.end()),
            (std::vector<std::string>{settingsWithEvery("11"), settingsWithEvery("13")}))
      << "12 was overtaken while 11 was being written";
  // The overtaken save is answered too, in its turn and as a success, because a newer text has
  // reached the file.
  EXPECT_EQ(heard, (std::vector<std::string>{"11 ok", "12 ok", "13 ok"}));
}

TEST_F(SettingsStore, AFailedWritePutsTheStoredSettingsBackUnlessANewerSaveFollows) {
  start();
  // Just the writes whose text contains this fragment fail, so 77 gets through below without the
  // failure being switched off.
  files.failWhenHolding = "<captureEvery>66</captureEvery>";
  std::vector<std::string> heard;
  const auto hear = [&heard](const Status& saved) {
    heard.push_back(saved.ok() ? "saved" : saved.error());
  };
  const std::string cannot = "Cannot save " + settingsPath().string() + ": Input/output error";

  EXPECT_TRUE(settings->saveSettings(settingsWithEvery("66"), hear).ok());
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "66");
  settle();
  EXPECT_EQ(heard, std::vector<std::string>{cannot});
  // The record had already changed to 66, so the failure has to undo it, or the app would run with
  // settings that a restart loses.
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "5") << "what the file holds";
  EXPECT_EQ(context.settings, settings->settingsXML);
  EXPECT_EQ(storedFile(), Settings::defaultText());

  // The failing write runs while a newer save waits: the newer one stays in effect.
  heard.clear();
  files.hold();
  EXPECT_TRUE(settings->saveSettings(settingsWithEvery("66"), hear).ok());
  EXPECT_TRUE(settings->saveSettings(settingsWithEvery("77"), hear).ok());
  files.release();
  settle();
  // Unlike the overtaken 12 above, 66 was really attempted, so its caller hears the error even
  // though 77 follows.
  EXPECT_EQ(heard, (std::vector<std::string>{cannot, "saved"}));
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "77");
  EXPECT_EQ(storedFile(), settingsWithEvery("77"));
}

TEST_F(SettingsStore, AFolderInTheWayOfTheWriteIsTheUsersMessageOnTheSettingsScreen) {
  start();
  // The write's partial file cannot be made: a real failure of the file system, also for root.
  const auto partial = Files::partialPathOf(settingsPath());
  // A folder at the partial path blocks the write before the settings file is touched, which is
  // why the stored defaults are still whole at the end.
  std::filesystem::create_directories(partial);
  openSettings();
  type("captureEveryListItem", "8");
  save();
  EXPECT_EQ(toastText(),
            "Settings could not be saved: Cannot create " + partial.string() + ": Is a directory");
  EXPECT_EQ(active(), "SettingsView");
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "5");
  EXPECT_EQ(storedFile(), Settings::defaultText());
}

TEST_F(SettingsStore, SaveGoesHomeOnlyOnceTheFileHoldsTheSettings) {
  start();
  openSettings();
  type("captureEveryListItem", "8");
  auto* view = dynamic_cast<SettingsView*>(test.nav.activeScreen());
  ASSERT_NE(view, nullptr);
  // The button lies below the visible part of the list, and a tap reaches it only when it is
  // scrolled into view.
  view->scroller().scrollTo(view->scroller().maxScroll());
  const std::size_t earlier = files.written().size();
  files.hold();
  EXPECT_TRUE(tap(test.stage, "saveSettingsButton"));
  EXPECT_EQ(active(), "SettingsView");
  // The record is already in effect while the screen still waits for the file; the two must not be
  // taken for the same moment.
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "8");
  EXPECT_EQ(storedFile(), Settings::defaultText());
  // A second tap while the first is on its way saves nothing more.
  EXPECT_TRUE(tap(test.stage, "saveSettingsButton"));
  files.release();
  settle();
  EXPECT_EQ(active(), "StartView");
  EXPECT_EQ(settings->tmpSettingsXML, nullptr);
  EXPECT_EQ(XmlRecord::parse(storedFile())->value("captureEvery"), "8");
  // One write for two taps.
  EXPECT_EQ(files.written().size(), earlier + 1);
}

TEST_F(SettingsStore, QuittingWaitsForTheWriteOfASaveJustBefore) {
  start();
  files.hold();
  EXPECT_TRUE(settings->saveSettings(settingsWithEvery("42")).ok());
  // Asking to quit must not set the exit code while a write is pending, or the last save could be
  // lost. The code 0 comes after the release.
  test.device.onExiting();
  EXPECT_FALSE(test.device.exitCode.has_value()) << "the write still runs";
  files.release();
  settle();
  EXPECT_EQ(test.device.exitCode, 0);
  EXPECT_EQ(storedFile(), settingsWithEvery("42"));
}

}  // namespace
}  // namespace kadrel
