#include <gtest/gtest.h>

#include <functional>

#include "SettingsScreensFixture.h"

namespace kadrel {
namespace {

using SettingsStore = SettingsScreensFixture;

TEST_F(SettingsStore, FirstStartWritesTheDefaultFileExactly) {
  start();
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
            "\t<location></location> \n"
            "\t<version>1.1</version> \n"
            "</kadrel_prefs> \n");
  EXPECT_EQ(storedFile(), Settings::defaultText());
  EXPECT_FALSE(settings->showRecentChanges);
  EXPECT_EQ(settings->getSettings()->value("resolution"), "720x480");
  EXPECT_EQ(context.settings, settings->settingsXML);
}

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

    start();
    EXPECT_FALSE(settings->showRecentChanges) << "the flag is for the run that reset only";
  }
}

TEST_F(SettingsStore, ReadsAFileWithAnotherRootNameAsIs) {
  const std::string file =
      "<prefs><captureEvery>9</captureEvery><fps>60</fps><version>1.1</version></prefs>";
  writeFile(file);
  start();
  EXPECT_FALSE(settings->showRecentChanges);
  EXPECT_EQ(settings->settingsXML->value("captureEvery"), "9");
  EXPECT_EQ(settings->settingsXML->value("fps"), "60");
  EXPECT_EQ(storedFile(), file);
}

TEST_F(SettingsStore, SavedSettingsAreInEffectAndReadBackAfterARestart) {
  start();
  const auto before = settings->settingsXML;
  auto changed = *XmlRecord::parse(Settings::defaultText());
  changed.setValue("captureEvery", "42");
  changed.setValue("youtube/username", "ann");
  EXPECT_TRUE(settings->saveSettings(changed.toString()).ok());

  EXPECT_NE(settings->settingsXML, before) << "a save replaces the record";
  EXPECT_EQ(settings->getSettings(), settings->settingsXML);
  EXPECT_EQ(context.settings, settings->settingsXML);
  EXPECT_EQ(before->value("captureEvery"), "5") << "an old reference keeps the old record";
  EXPECT_EQ(storedFile(), changed.toString());

  Settings restarted(context);
  EXPECT_FALSE(restarted.showRecentChanges);
  EXPECT_EQ(restarted.settingsXML->value("captureEvery"), "42");
  EXPECT_EQ(restarted.settingsXML->value("youtube/username"), "ann");
}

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
  const std::string kept =
      "<kadrel_prefs><captureEvery>9</captureEvery><version>1.1</version></kadrel_prefs>";
  const std::string path = settingsPath().string();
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
    test.files.remove(settingsPath()).ignoreFailure();
    files.readFailure.clear();
    app.reset();
    c.make();
    const bool folder = std::filesystem::is_directory(settingsPath());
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

    openSettings();
    type("captureEveryListItem", "8");
    save();
    if (folder) {
      EXPECT_EQ(active(), "SettingsView") << "a folder cannot take the settings";
      EXPECT_TRUE(std::filesystem::is_directory(settingsPath()));
      std::filesystem::remove(settingsPath());
      save();
    }
    EXPECT_EQ(active(), "StartView");
    EXPECT_EQ(XmlRecord::parse(*test.files.read(settingsPath()))->value("captureEvery"), "8");
  }
}

}  // namespace
}  // namespace kadrel
