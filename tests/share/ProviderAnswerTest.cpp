#include "share/ProviderAnswer.h"

#include <gtest/gtest.h>

namespace kadrel {
namespace {

TEST(ProviderAnswer, TokensSecretsAndVerifiersAreHidden) {
  const struct {
    const char* body;
    const char* shown;
  } cases[] = {
      {"oauth_token=k1&oauth_token_secret=s/1!&oauth_callback_confirmed=true",
       "oauth_token=***&oauth_token_secret=***&oauth_callback_confirmed=true"},
      {"oauth_token_secret=s", "oauth_token_secret=***"},
      {"{\"access_token\": \"EAAB12\", \"token_type\":\"bearer\",\"expires_in\":5183999}",
       "{\"access_token\": \"***\", \"token_type\":\"bearer\",\"expires_in\":5183999}"},
      {"{\"refresh_token\":\"r\\\"x\",\"client_secret\" : \"c\"}",
       "{\"refresh_token\":\"***\"x\",\"client_secret\" : \"***\"}"},
      {"oauth_verifier=v3r1f13r; path=/", "oauth_verifier=***; path=/"},
      // Names that only contain a secret's name, and a name without a value, stay.
      {"my_access_token=1&oauth_tokens=2&access_token_type=3",
       "my_access_token=1&oauth_tokens=2&"
       "access_token_type=3"},
      {"Invalid oauth_token. Try again", "Invalid oauth_token. Try again"},
      {"Failed to validate oauth signature and token",
       "Failed to validate oauth signature and token"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProviderAnswer::withoutSecrets(c.body), c.shown) << c.body;
  EXPECT_EQ(ProviderAnswer::quoted("Facebook", 400, "{\"access_token\":\"EAAB\"}"),
            "Facebook answered 400: {\"access_token\":\"***\"}");
}

}  // namespace
}  // namespace kadrel
