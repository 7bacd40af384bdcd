#include "platform/Text.h"

namespace kadrel {

namespace {

// The upper-case form of one code point, or the code point itself.
char32_t upperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // à..þ, but not ÷
  if (c == 0xFF) return 0x178;                     // ÿ
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs of upper (first) and lower case, except where the pairs shift.
    if (c == 0x131) return U'I';  // dotless i
    if (c == 0x17F) return U'S';  // long s
    if (c == 0x138 || c == 0x149) return c;
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool lower = oddUpper ? c % 2 == 0 : c % 2 == 1;
    return lower ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek, final sigma
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                       // Cyrillic а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                       // Cyrillic ѐ..џ
  return c;
}

// The code point of the UTF-8 sequence at text[at] and its length; length 0 when the bytes
// there are not a valid two- or three-byte sequence (those are the only ones that change).
std::pair<char32_t, std::size_t> decode(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const auto continuation = [&](std::size_t i) {
    return at + i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  if ((byte(0) & 0xE0) == 0xC0 && byte(0) >= 0xC2 && continuation(1)) {
    return {static_cast<char32_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
  }
  if ((byte(0) & 0xF0) == 0xE0 && continuation(1) && continuation(2)) {
    const char32_t c = (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    if (c >= 0x800) return {c, 3};
  }
  return {0, 0};
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string upperCased(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      out += static_cast<char>(upperOf(c));
      ++at;
      continue;
    }
    const auto [point, length] = decode(text, at);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    appendUtf8(out, upperOf(point));
    at += length;
  }
  return out;
}

}  // namespace kadrel
