/*
 * Checks the text handling behind a Twitter post against tables of inputs and expected results:
 * finding the verifier in an address, finding the token pair in an answer body, and cutting a text
 * to a number of characters. The functions are called directly, with no server or application
 * running. The loops use EXPECT and print the input, so one bad row neither hides the rows after
 * it nor leaves its case unnamed.
 */
#include <gtest/gtest.h>

#include "share/TwitterClient.h"
#include "share/TwitterShare.h"

namespace kadrel {
namespace {

TEST(TwitterShare, TheVerifierIsReadFromTheAddress) {
  // The repeated marker fixes how the text is cut: the result is the piece between the first
  // marker and the second, so "first&" keeps its ampersand. An empty piece counts as no verifier.
  const struct {
    const char* address;
    std::optional<std::string> verifier;
  } cases[] = {
      {"https://kadrel.example.org/callback?oauth_token=tok&oauth_verifier=abc123", "abc123"},
      {"https://kadrel.example.org/callback?oauth_token=tok&oauth_verifier=", std::nullopt},
      // The marker must be the last parameter: what follows it belongs to the verifier.
      {"https://kadrel.example.org/callback?oauth_verifier=abc&oauth_token=tok",
       "abc&oauth_token=tok"},
      {"https://x.example/cb?oauth_verifier=first&oauth_verifier=second", "first&"},
      {"https://api.twitter.example/oauth/authorize?oauth_token=tok", std::nullopt},
      {"https://api.twitter.example/login?redirect_after_login=%2Foauth%2Fauthorize", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TwitterShare::verifierIn(c.address), c.verifier) << c.address;
}

// Order and extra parameters do not matter, but one half alone gives nothing. "oauth_token=k=x"
// splits into three pieces, so the later k2 is used.
TEST(TwitterShare, TheTokenNeedsBothParts) {
  const struct {
    const char* body;
    std::optional<OAuthToken> token;
  } cases[] = {
      {"oauth_token=k&oauth_token_secret=s&oauth_callback_confirmed=true", OAuthToken{"k", "s"}},
      {"oauth_token_secret=s&user_id=1&oauth_token=k", OAuthToken{"k", "s"}},
      {"oauth_token=k&oauth_callback_confirmed=true", std::nullopt},
      {"oauth_token_secret=s", std::nullopt},
      // A part that does not split into two pieces is skipped.
      {"oauth_token=k=x&oauth_token=k2&oauth_token_secret=s", OAuthToken{"k2", "s"}},
      {"Failed to validate oauth signature and token", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TwitterShare::tokenIn(c.body), c.token) << c.body;
}

TEST(TwitterClient, TheFirstCharactersAreWholeCharacters) {
  const std::string emoji = "\xF0\x9F\x8E\xA5";
  const std::string e = "\xC3\xA9";
  // Counts are in characters, not bytes: 139 letters and the four-byte emoji are 143 bytes but 140
  // characters, so nothing is cut. The broken sequence is joined from two literals because "a" and
  // "b" are hex digits and would be read as part of the \x9F escape.
  const struct {
    std::string text;
    std::size_t count;
    std::string first;
  } cases[] = {
      {std::string(141, 'a'), 140, std::string(140, 'a')},
      {std::string(139, 'a') + emoji, 140, std::string(139, 'a') + emoji},
      {std::string(140, 'a') + emoji, 140, std::string(140, 'a')},
      {std::string(139, 'a') + emoji + "b", 140, std::string(139, 'a') + emoji},
      {e + e + e, 2, e + e},
      // A broken sequence counts byte by byte.
      {"\xF0\x9F" + std::string("ab"), 3, "\xF0\x9F" + std::string("a")},
      {"short", 140, "short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TwitterClient::firstCharacters(c.text, c.count), c.first) << c.text;
  }
}

}  // namespace
}  // namespace kadrel
