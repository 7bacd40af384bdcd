/*
 * Converts text and raw bytes into new strings: upper-casing by code point, ASCII case changes,
 * escapes for display, base64, hexadecimal and trimming. The two UTF-8 walks, upperCased and
 * escapedControls, ask utf8SequenceLength what starts at each position and move on by that many
 * bytes. Where it finds no valid sequence they take a single byte, so they advance on malformed
 * input too. No state is kept between calls.
 */
#include "format/Text.h"

#include <algorithm>
#include <cstdint>

namespace kadrel {

namespace {

// The upper-case form of one code point, or the code point itself.
char32_t upperOf(char32_t c) {
  // The range tests run in ascending order, and each relies on the earlier ones having returned:
  // the next line passes through the rest of ASCII and everything up to U+00DF, ß included.
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // à..þ, but not ÷
  if (c == 0xFF) return 0x178;                     // ÿ
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A: pairs of upper (first) and lower case, except where the pairs shift.
    if (c == 0x131) return U'I';  // dotless i
    if (c == 0x17F) return U'S';  // long s
    // U+0149 is odd, so the pair rule below would turn it into U+0148, a different letter.
    if (c == 0x138 || c == 0x149) return c;
    // In these two ranges the upper-case letter has the odd number: U+013A becomes U+0139, whereas
    // outside them U+0101 becomes U+0100.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool lower = oddUpper ? c % 2 == 0 : c % 2 == 1;
    return lower ? c - 1 : c;
  }
  // Final sigma needs its own case because U+03C2 - 0x20 is U+03A2, which is not a letter.
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // Greek, final sigma
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;                       // Cyrillic а..я
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;                       // Cyrillic ѐ..џ
  return c;
}

// The code point of the UTF-8 sequence at text[at] and its length; length 0 when the bytes
// there are not a valid two- or three-byte sequence (those are the only ones that change).
std::pair<char32_t, std::size_t> decode(const std::string& text, std::size_t at) {
  // The mask undoes sign extension where char is signed; without it a byte such as 0xC3 would
  // become a huge char32_t.
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(text[at + i] & 0xFF); };
  const std::size_t length = utf8SequenceLength(text, at);
  // For é, the bytes 0xC3 0xA9 give 3 << 6 | 0x29 = 0xE9.
  if (length == 2) return {(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F), 2};
  if (length == 3) return {(byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3};
  return {0, 0};
}

// Handles code points up to U+FFFF only, which is enough for what decode() returns and upperOf()
// maps.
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
    // A valid four-byte sequence lands here too. Its first byte is copied, then each continuation
    // byte in turn fails to start a sequence and is copied as well, so the whole comes out
    // unchanged.
    if (length == 0) {
      out += text[at++];
      continue;
    }
    appendUtf8(out, upperOf(point));
    at += length;
  }
  return out;
}

// Safe on UTF-8 text: every byte of a multi-byte sequence is above 0x7F and stays as it is.
std::string asciiUpperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string asciiLowerCased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiLower(c);
  return out;
}

std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only start overlong forms, and leads from 0xF5 would exceed U+10FFFF, so
  // they get 0 like stray continuation bytes.
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // Must come before the loop, which reads up to length bytes.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  const unsigned char second = byte(1);
  // For example, 0xE0 0x9F 0xBF would spell U+07FF, which fits in two bytes.
  if (lead == 0xE0 && second < 0xA0) return 0;
  if (lead == 0xED && second > 0x9F) return 0;
  if (lead == 0xF0 && second < 0x90) return 0;
  if (lead == 0xF4 && second > 0x8F) return 0;
  return length;
}

namespace {

void appendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

void appendEscapedAscii(std::string& out, char c) {
  switch (c) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    // Doubling keeps a backslash already in the text distinct from one that starts an escape.
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte == 0x7F) {
    appendHexEscape(out, byte);
  } else {
    out += c;
  }
}

}  // namespace

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8SequenceLength(text, at);
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
    const bool c1 = length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    // An invalid byte has length 0 but must still be consumed, or the loop would never end.
    const std::size_t step = std::max<std::size_t>(length, 1);
    if (length == 1) {
      appendEscapedAscii(out, text[at]);
    } else if (length == 0 || c1) {
      // A C1 control is escaped byte by byte: U+0085 becomes "\xC2\x85".
      for (std::size_t i = 0; i < step; ++i) {
        appendHexEscape(out, static_cast<unsigned char>(text[at + i]));
      }
    } else {
      out.append(text.substr(at, length));
    }
    at += step;
  }
  return out;
}

std::string base64Encoded(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Dividing first rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Three bytes form a 24-bit group, cut into four 6-bit indexes. Missing bytes count as zero:
    // "Ma" gives 0x4D6100, indexes 19, 22 and 4, hence "TWE=".
    std::uint32_t group = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::string hexEncoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A negative char would index before the table.
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  // Empty or all-blank text ends here, so the search from the end is sure to find a character.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace kadrel
