#include "platform/Translation.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace kadrel {
namespace {

// Runs with the messages language that the environment chooses; the environment and the
// messages locale are as before afterwards.
class Translation : public testing::Test {
 protected:
  void TearDown() override {
    unsetenv("LANGUAGE");
    std::setlocale(LC_MESSAGES, "C");
    startTranslation();
  }

  static void choose(const char* language) {
    if (language) {
      setenv("LANGUAGE", language, 1);
    } else {
      unsetenv("LANGUAGE");
    }
    startTranslation();
  }
};

TEST_F(Translation, TheCatalogueOfTheBuildTreeIsFoundBesideTheProgram) {
  EXPECT_TRUE(std::filesystem::exists(translationFolder() / "de/LC_MESSAGES/kadrel.mo"))
      << translationFolder();
}

TEST_F(Translation, GermanPicksItsPluralForms) {
  choose("de");
  struct Case {
    unsigned long n;
    const char* form;
  };
  for (const Case& c : {Case{0, "Bilder"}, Case{1, "Bild"}, Case{2, "Bilder"}, Case{21, "Bilder"},
                        Case{1000001, "Bilder"}}) {
    EXPECT_EQ(trPlural("frame", "frames", c.n), c.form) << c.n;
  }
  EXPECT_EQ(tr("Settings"), "Einstellungen");
  EXPECT_EQ(tr("Test pattern"), "Testbild");
}

TEST_F(Translation, TextsComeOutInUtf8WhateverTheCharacterLocale) {
  choose("de");
  EXPECT_EQ(tr("Delete temporary files on exit"),
            "Tempor\xC3\xA4re Dateien beim Beenden l\xC3\xB6schen");
}

TEST_F(Translation, WithNoLanguageChosenEveryTextStaysAsWritten) {
  for (const char* language : {static_cast<const char*>(nullptr), "", "xx"}) {
    SCOPED_TRACE(language ? language : "unset");
    choose(language);
    EXPECT_EQ(tr("Settings"), "Settings");
    EXPECT_EQ(trPlural("frame", "frames", 1), "frame");
    EXPECT_EQ(trPlural("frame", "frames", 0), "frames");
    EXPECT_EQ(trPlural("frame", "frames", 2), "frames");
    EXPECT_EQ(tr("A text no catalogue holds"), "A text no catalogue holds");
  }
}

TEST_F(Translation, TheEmptyTextStaysEmptyRatherThanTheCataloguesHeader) {
  choose("de");
  EXPECT_EQ(tr(""), "");
}

TEST_F(Translation, ChoosingALanguageLeavesNumbersAndCharacterClassesAlone) {
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
  choose("de");
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numeric);
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), ctype);
  EXPECT_EQ(std::to_string(1.5), "1.500000");
}

}  // namespace
}  // namespace kadrel
