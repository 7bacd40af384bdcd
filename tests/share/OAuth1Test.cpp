#include "share/OAuth1.h"

#include <gtest/gtest.h>

#include <set>

#include "support/SingleByteLocale.h"
#include "support/VirtualWallClock.h"

namespace kadrel {
namespace {

OAuth1::Sources fixed(std::int64_t seconds, std::string nonce) {
  return {[seconds] { return seconds; }, [nonce] { return nonce; }};
}

std::string valueOf(const OAuth1::Parameters& parameters, const std::string& name) {
  for (const auto& [key, value] : parameters) {
    if (key == name) return value;
  }
  return {};
}

// RFC 5849 section 3.4.1.1: the request of the worked example, its query in the address and its
// form body as parameters.
TEST(OAuth1, TheBaseStringOfTheRfcExample) {
  const OAuth1::Parameters parameters = {{"c2", ""},
                                         {"a3", "2 q"},
                                         {"oauth_consumer_key", "9djdj82h48djs9d2"},
                                         {"oauth_token", "kkk9d7dh3k39sjv7"},
                                         {"oauth_signature_method", "HMAC-SHA1"},
                                         {"oauth_timestamp", "137131201"},
                                         {"oauth_nonce", "7d8f3e4a"}};
  EXPECT_EQ(OAuth1::signatureBaseString(
                "POST", "http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b", parameters),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%"
            "253D%25253D%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_"
            "nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%"
            "3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
}

// The example's own signature, bYT5CMsGcbgUdFHObYMEfcx6bsw=, cannot be reproduced: the RFC gives
// no secrets for it. Its section 1.2 gives them for the other two requests signed here.
TEST(OAuth1, SignaturesOfTheRfcExamples) {
  const OAuth1 printer("dpf43f3p2l4k3l03", "kd94hf93k423kf44", fixed(137131200, "wIjqoS"));
  const auto initiate = printer.sign("POST", "https://photos.example.net/initiate",
                                     {{"oauth_callback", "http://printer.example.com/ready"}});
  EXPECT_EQ(valueOf(initiate, "oauth_signature"), "74KNZJeDHnMBp0EMJ9ZHt/XKycU=");

  const OAuth1 photos("dpf43f3p2l4k3l03", "kd94hf93k423kf44", fixed(137131202, "chapoH"));
  const OAuthToken access{"nnch734d00sl2jdk", "pfkkdhi9sl3r4s00"};
  const auto resource = photos.sign("GET", "http://photos.example.net/photos",
                                    {{"file", "vacation.jpg"}, {"size", "original"}}, &access);
  EXPECT_EQ(resource, (OAuth1::Parameters{{"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                          {"oauth_nonce", "chapoH"},
                                          {"oauth_signature_method", "HMAC-SHA1"},
                                          {"oauth_timestamp", "137131202"},
                                          {"oauth_token", "nnch734d00sl2jdk"},
                                          {"oauth_signature", "MdpQcU8iPSUjWoN/UDMsK2sui9I="}}));
  // The same request with its query in the address signs alike.
  const auto inAddress = photos.sign(
      "GET", "http://photos.example.net/photos?file=vacation.jpg&size=original", {}, &access);
  EXPECT_EQ(valueOf(inAddress, "oauth_signature"), "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
}

TEST(OAuth1, BaseStringAddressesAndEncoding) {
  const struct {
    const char* url;
    const char* base;
  } addresses[] = {
      {"HTTP://EXAMPLE.COM:80/r%20v/X?id=123", "http://example.com/r%20v/X"},
      {"https://www.example.net:8080/?q=1", "https://www.example.net:8080/"},
      {"https://api.example.com:443", "https://api.example.com/"},
      {"http://127.0.0.1:8443/oauth/request_token#top",
       "http://127.0.0.1:8443/oauth/request_token"},
  };
  for (const auto& c : addresses) EXPECT_EQ(OAuth1::baseStringUri(c.url), c.base) << c.url;

  // RFC 5849 section 3.6, and characters beyond ASCII as their UTF-8 bytes.
  const struct {
    const char* value;
    const char* encoded;
  } values[] = {{"Ladies + Gentlemen", "Ladies%20%2B%20Gentlemen"},
                {"An encoded string!", "An%20encoded%20string%21"},
                {"Dogs, Cats & Mice", "Dogs%2C%20Cats%20%26%20Mice"},
                {"\xE2\x98\x83", "%E2%98%83"},
                {"-._~*'()", "-._~%2A%27%28%29"}};
  for (const auto& c : values) {
    EXPECT_EQ(OAuth1::normalizedParameters({{"v", c.value}}), std::string("v=") + c.encoded);
  }
  // Sorted by encoded name, then by encoded value.
  EXPECT_EQ(OAuth1::normalizedParameters({{"b", "2"}, {"a", "z"}, {"a", "y"}, {"A", "x"}}),
            "A=x&a=y&a=z&b=2");
}

// RFC 5849 section 3.4.2: the key is both secrets percent-encoded, joined by "&". The value was
// computed apart, with OpenSSL's command line.
TEST(OAuth1, TheKeyIsMadeOfBothSecretsEncoded) {
  EXPECT_EQ(OAuth1::hmacSha1("GET&http%3A%2F%2Fx.example%2F&a%3D1", "c&s+/=", "t s!*~"),
            "Dl3e+ckv2HS9JyFKGBJsE3nOU3M=");
}

// Providers take whole seconds since 1970 and refuse a time a few minutes off.
TEST(OAuth1, TheTimestampIsTheWallClocksWholeSeconds) {
  VirtualLoop loop;
  const VirtualWallClock clock(loop, 1'700'000'000'999);
  const OAuth1 signer("key", "secret", OAuth1::secureSources(clock));
  EXPECT_EQ(valueOf(signer.sign("GET", "https://x.example/", {}), "oauth_timestamp"), "1700000000");
  loop.advance(1);
  EXPECT_EQ(valueOf(signer.sign("GET", "https://x.example/", {}), "oauth_timestamp"), "1700000001");
}

// Under a Turkish locale tolower('I') is a dotless i, and "API.EXAMPLE.COM" is another host.
TEST(OAuth1, TheBaseStringIsTheSameInEveryLocale) {
  SingleByteLocale turkish("tr_TR.ISO-8859-9");
  ASSERT_EQ(turkish.problem(), "");
  EXPECT_EQ(OAuth1::signatureBaseString("get", "HTTPS://API.EXAMPLE.COM/Info", {{"q", "café"}}),
            "GET&https%3A%2F%2Fapi.example.com%2FInfo&q%3Dcaf%25C3%25A9");
}

TEST(OAuth1, NoncesAreFreshAndRandom) {
  const OAuth1 signer("key", "secret", OAuth1::secureSources(WallClock::system()));
  std::set<std::string> nonces;
  for (int i = 0; i < 50; ++i) {
    const std::string nonce = valueOf(signer.sign("GET", "https://x.example/", {}), "oauth_nonce");
    EXPECT_EQ(nonce.size(), 32u);
    EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
    nonces.insert(nonce);
  }
  EXPECT_EQ(nonces.size(), 50u);
}

}  // namespace
}  // namespace kadrel
