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

std::string maskCredentials(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return std::string(address);
  const auto hostStart = scheme + 3;
  // The last "@" anywhere: a password typed with an unencoded "/" or "?" stays hidden too, at
  // the price of hiding a host when a path holds an "@".
  const auto at = address.rfind('@');
  if (at == std::string_view::npos || at < hostStart) return std::string(address);
  return std::string(address.substr(0, hostStart)) + "***" + std::string(address.substr(at));
}

}  // namespace kadrel
