#include "format/Text.h"

#include <gtest/gtest.h>

#include <cctype>

#include "format/Url.h"
#include "support/SingleByteLocale.h"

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

TEST(Text, ControlCharactersAndBrokenBytesAreShownEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text, é and \xF0\x9F\x8E\xA5", "plain text, é and \xF0\x9F\x8E\xA5"},
      {"two\nlines\r\tand a tab", "two\\nlines\\r\\tand a tab"},
      {"\x1B]0;title\x07\x1B[2J", "\\x1B]0;title\\x07\\x1B[2J"},
      {std::string("nul\0del\x7F", 8), "nul\\x00del\\x7F"},
      {"a \\ stays one", "a \\\\ stays one"},
      // C1 controls, in UTF-8 and as lone bytes that some terminals read as CSI.
      {"\xC2\x9B"
       "31m and \x9B"
       "31m",
       "\\xC2\\x9B"
       "31m and \\x9B"
       "31m"},
      {"\xC2\xA0", "\xC2\xA0"},  // a no-break space is no control
      // Not UTF-8: Latin-1, an overlong "/", a surrogate, a cut sequence.
      {"caf\xE9", "caf\\xE9"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"end\xE2\x98", "end\\xE2\\x98"},
  };
  for (const auto& c : cases) EXPECT_EQ(escapedControls(c.text), c.shown) << c.shown;
}

// The front end takes the locale from the environment, and <cctype> follows it.
TEST(Text, Base64MatchesTheVectorsOfRfc4648) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(base64Encoded(bytes), expected) << bytes;
  }
}

TEST(Text, HexWritesTwoLowerCaseDigitsPerByte) {
  EXPECT_EQ(hexEncoded(""), "");
  EXPECT_EQ(hexEncoded(std::string("\x00\x01\xab\xff\x10", 5)), "0001abff10");
}

TEST(Text, WireTextKeepsItsAsciiRulesUnderASingleByteLocale) {
  {
    SingleByteLocale latin1("de_DE.ISO-8859-1");
    ASSERT_EQ(latin1.problem(), "");
    ASSERT_NE(std::isalnum(0xC3), 0) << "the locale calls the byte a letter";
    EXPECT_EQ(percentEncode("café au lait"), "caf%C3%A9%20au%20lait");
    EXPECT_EQ(percentEncode("\xC3\xA4\xC3\x9F\xE2\x82\xAC"), "%C3%A4%C3%9F%E2%82%AC");
  }
  SingleByteLocale turkish("tr_TR.ISO-8859-9");
  ASSERT_EQ(turkish.problem(), "");
  ASSERT_NE(std::toupper('i'), 'I') << "the locale has a dotted capital I";
  EXPECT_EQ(asciiUpperCased("twitter api, \xC3\xA9"), "TWITTER API, \xC3\xA9");
  EXPECT_EQ(asciiLowerCased("HTTPS://API.TWITTER.COM/PIN"), "https://api.twitter.com/pin");
}

}  // namespace
}  // namespace kadrel
