#include "share/ProviderAnswer.h"

#include <array>
#include <optional>
#include <utility>

#include "format/Text.h"

namespace kadrel {

namespace {

constexpr std::array<std::string_view, 6> kSecretNames = {"oauth_token",    "oauth_token_secret",
                                                          "oauth_verifier", "access_token",
                                                          "refresh_token",  "client_secret"};

bool isNameCharacter(char c) {
  return isAsciiAlphanumeric(c) || c == '_';
}

bool isSecretName(std::string_view name) {
  for (const std::string_view secret : kSecretNames) {
    if (name == secret) return true;
  }
  return false;
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

// Where the value after a name that ends at nameEnd begins ("=", or ":" after a JSON key), and
// where it ends; nothing when no value follows.
std::optional<std::pair<std::size_t, std::size_t>> valueAfter(std::string_view text,
                                                              std::size_t nameEnd) {
  std::size_t at = nameEnd;
  if (at < text.size() && text[at] == '"') ++at;
  at = skipBlanks(text, at);
  if (at >= text.size() || (text[at] != '=' && text[at] != ':')) return std::nullopt;
  at = skipBlanks(text, at + 1);
  if (at < text.size() && text[at] == '"') {
    const std::size_t close = text.find('"', at + 1);
    return std::pair{at + 1, close == std::string_view::npos ? text.size() : close};
  }
  const std::size_t end = text.find_first_of("&;,} \t\r\n", at);
  return std::pair{at, end == std::string_view::npos ? text.size() : end};
}

}  // namespace

std::string ProviderAnswer::withoutSecrets(std::string_view body) {
  std::string out;
  std::size_t at = 0;
  while (at < body.size()) {
    if (!isNameCharacter(body[at])) {
      out += body[at++];
      continue;
    }
    std::size_t nameEnd = at;
    while (nameEnd < body.size() && isNameCharacter(body[nameEnd])) ++nameEnd;
    const std::string_view name = body.substr(at, nameEnd - at);
    out.append(name);
    at = nameEnd;
    const auto value = isSecretName(name) ? valueAfter(body, nameEnd) : std::nullopt;
    if (!value) continue;
    out.append(body.substr(nameEnd, value->first - nameEnd));
    out += "***";
    at = value->second;
  }
  return out;
}

std::string ProviderAnswer::quoted(const std::string& provider, long status,
                                   std::string_view body) {
  return provider + " answered " + std::to_string(status) + ": " + withoutSecrets(body);
}

}  // namespace kadrel
