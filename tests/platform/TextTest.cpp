#include "platform/Text.h"

#include <gtest/gtest.h>

namespace kadrel {
namespace {

TEST(Text, UpperCasingTakesEveryLetterOfTheUtf8Text) {
  const struct {
    const char* text;
    const char* upper;
  } cases[] = {
      {"sunset_2", "SUNSET_2"},
      {"été", "ÉTÉ"},
      {"àéîõüçñøþ", "ÀÉÎÕÜÇÑØÞ"},
      {"ÿ", "Ÿ"},
      {"łódź żółć", "ŁÓDŹ ŻÓŁĆ"},
      {"ĺľŉ", "ĹĽŉ"},  // a shifted pair, and a letter with no single upper case
      {"straße", "STRAßE"},
      {"ıſ", "IS"},
      {"αβγ ς", "ΑΒΓ Σ"},
      {"привет ёж", "ПРИВЕТ ЁЖ"},
      {"ÉTÉ 2024", "ÉTÉ 2024"},
      {"÷ × 日本", "÷ × 日本"},
      {"", ""},
      {"a\xE9z", "A\xE9Z"},  // Latin-1 bytes, not UTF-8: kept
      {"\xC3", "\xC3"},      // a cut sequence at the end
      {"b\xC3\xA9\xC3", "BÉ\xC3"},
  };
  for (const auto& c : cases) EXPECT_EQ(upperCased(c.text), c.upper) << c.text;
}

}  // namespace
}  // namespace kadrel
