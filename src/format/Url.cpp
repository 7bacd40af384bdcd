#include "format/Url.h"

#include "format/Text.h"

namespace kadrel {

std::string percentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

namespace {

// Where the user information of an address lies: [userStart, at) before the "@" of the host.
struct UserInfo {
  std::size_t userStart;
  std::size_t at;
  // The ":" that ends the user, or at when no password follows.
  std::size_t passwordColon;
};

std::optional<UserInfo> userInfoOf(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::nullopt;
  const auto userStart = scheme + 3;
  // The last "@" anywhere: a password typed with an unencoded "/" or "?" stays hidden too, at
  // the price of hiding a host when a path holds an "@".
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at < userStart) return std::nullopt;
  const auto colon = address.substr(userStart, at - userStart).find(':');
  return UserInfo{userStart, at, colon == std::string_view::npos ? at : userStart + colon};
}

}  // namespace

std::string maskCredentials(std::string_view address) {
  const auto info = userInfoOf(address);
  if (!info) return std::string(address);
  return std::string(address.substr(0, info->userStart)) + "***" +
         std::string(address.substr(info->at));
}

bool hasUser(std::string_view address) {
  return userInfoOf(address).has_value();
}

std::optional<std::string> passwordOf(std::string_view address) {
  const auto info = userInfoOf(address);
  if (!info || info->passwordColon == info->at) return std::nullopt;
  return std::string(address.substr(info->passwordColon + 1, info->at - info->passwordColon - 1));
}

std::string withoutPassword(std::string_view address) {
  const auto info = userInfoOf(address);
  if (!info) return std::string(address);
  return std::string(address.substr(0, info->passwordColon)) +
         std::string(address.substr(info->at));
}

std::string withPassword(std::string_view address, std::string_view password) {
  const auto info = userInfoOf(address);
  if (!info) return std::string(address);
  return std::string(address.substr(0, info->passwordColon)) + ":" + std::string(password) +
         std::string(address.substr(info->at));
}

std::string credentialScope(std::string_view address) {
  const std::string plain = withoutPassword(address);
  const auto info = userInfoOf(plain);
  const auto scheme = plain.find("://");
  const auto hostStart = info ? info->at + 1 : scheme == std::string::npos ? 0 : scheme + 3;
  return plain.substr(0, plain.find_first_of("?#", hostStart));
}

}  // namespace kadrel
