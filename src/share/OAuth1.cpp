#include "share/OAuth1.h"

#include <algorithm>
#include <cstdint>

#include "format/HmacSha1.h"
#include "format/Text.h"
#include "format/Url.h"
#include "platform/SecureRandom.h"

namespace kadrel {

namespace {

constexpr const char* kHex = "0123456789abcdef";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string formDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
               hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string randomNonce() {
  std::uint8_t bytes[16];
  // Fails only when the system's random source is unusable. The request then goes out without a
  // nonce and the provider refuses it, which is better than a guessable one.
  if (!secureRandomBytes(bytes, sizeof bytes).ok()) return {};
  std::string out;
  for (const std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

}  // namespace

OAuth1::Sources OAuth1::secureSources(const WallClock& clock) {
  return {[&clock] { return clock.nowMs() / 1000; }, randomNonce};
}

OAuth1::OAuth1(std::string consumerKey, std::string consumerSecret, Sources sources)
    : consumerKey_(std::move(consumerKey)),
      consumerSecret_(std::move(consumerSecret)),
      sources_(std::move(sources)) {}

OAuth1::Parameters OAuth1::formParameters(const std::string& encoded) {
  Parameters parameters;
  std::size_t start = 0;
  while (start <= encoded.size()) {
    const std::size_t end = std::min(encoded.find('&', start), encoded.size());
    const std::string pair = encoded.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      parameters.emplace_back(
          formDecoded(pair.substr(0, equals)),
          equals == std::string::npos ? std::string() : formDecoded(pair.substr(equals + 1)));
    }
    start = end + 1;
  }
  return parameters;
}

std::string OAuth1::formEncoded(const Parameters& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out += '&';
    out += percentEncode(name) + '=' + percentEncode(value);
  }
  return out;
}

std::string OAuth1::baseStringUri(const std::string& url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) return url;
  const std::string scheme = asciiLowerCased(url.substr(0, schemeEnd));
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t pathStart = std::min(url.find_first_of("/?#", authorityStart), url.size());
  std::string authority = asciiLowerCased(url.substr(authorityStart, pathStart - authorityStart));
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  const std::string defaultPort = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
  if (!defaultPort.empty() && authority.ends_with(defaultPort)) {
    authority.resize(authority.size() - defaultPort.size());
  }
  const std::size_t pathEnd = std::min(url.find_first_of("?#", pathStart), url.size());
  std::string path = url.substr(pathStart, pathEnd - pathStart);
  if (path.empty()) path = "/";
  return scheme + "://" + authority + path;
}

std::string OAuth1::normalizedParameters(Parameters parameters) {
  for (auto& [name, value] : parameters) {
    name = percentEncode(name);
    value = percentEncode(value);
  }
  std::sort(parameters.begin(), parameters.end());
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out += '&';
    out += name + '=' + value;
  }
  return out;
}

std::string OAuth1::signatureBaseString(const std::string& method, const std::string& url,
                                        const Parameters& parameters) {
  Parameters all = parameters;
  if (const auto query = url.find('?'); query != std::string::npos) {
    const std::string rest = url.substr(query + 1, url.find('#', query) - query - 1);
    for (auto& parameter : formParameters(rest)) all.push_back(std::move(parameter));
  }
  return asciiUpperCased(method) + '&' + percentEncode(baseStringUri(url)) + '&' +
         percentEncode(normalizedParameters(std::move(all)));
}

std::string OAuth1::hmacSha1(const std::string& baseString, const std::string& consumerSecret,
                             const std::string& tokenSecret) {
  const std::string key = percentEncode(consumerSecret) + '&' + percentEncode(tokenSecret);
  const Sha1Digest digest = kadrel::hmacSha1(key, baseString);
  return base64Encoded({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

OAuth1::Parameters OAuth1::sign(const std::string& method, const std::string& url,
                                const Parameters& parameters, const OAuthToken* token) const {
  Parameters oauth = {{"oauth_consumer_key", consumerKey_},
                      {"oauth_nonce", sources_.nonce()},
                      {"oauth_signature_method", "HMAC-SHA1"},
                      {"oauth_timestamp", std::to_string(sources_.unixSeconds())}};
  if (token) oauth.emplace_back("oauth_token", token->key);
  Parameters all = parameters;
  all.insert(all.end(), oauth.begin(), oauth.end());
  const std::string base = signatureBaseString(method, url, all);
  oauth.emplace_back("oauth_signature",
                     hmacSha1(base, consumerSecret_, token ? token->secret : std::string()));
  return oauth;
}

}  // namespace kadrel
