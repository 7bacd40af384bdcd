#pragma once

#include <string>
#include <string_view>

namespace kadrel {

// The UTF-8 text with its letters upper-cased: ASCII, the Latin letters with accents (Latin-1
// and Latin Extended-A), Greek and Cyrillic. A letter without a single upper-case form (ß) and
// bytes that are not valid UTF-8 stay as they are.
std::string upperCased(const std::string& text);

// The text without the blanks (spaces, tabs, line ends) at either end.
std::string trimmed(std::string_view text);

// ASCII classes and case for the text of wire formats, addresses and names. Unlike <cctype>
// they do not follow the process locale, which the front end takes from the environment: under
// a single-byte locale isalnum() calls the byte 0xC3 a letter, and under a Turkish one
// toupper('i') is not 'I'. Bytes above 0x7F are no letters and keep their case.
constexpr bool isAsciiUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool isAsciiLower(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool isAsciiAlphanumeric(char c) {
  return isAsciiUpper(c) || isAsciiLower(c) || (c >= '0' && c <= '9');
}
constexpr char asciiUpper(char c) {
  return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char asciiLower(char c) {
  return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string asciiUpperCased(std::string_view text);
std::string asciiLowerCased(std::string_view text);

// The length of the valid UTF-8 sequence that starts at text[at] (1 to 4), or 0 where the bytes
// there are no valid sequence: a stray continuation byte, a cut or overlong sequence, a
// surrogate or a code point above U+10FFFF. at must be inside text.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

// The text as it may be written to a terminal or a log: valid UTF-8 letters stay, and every
// control character (C0, DEL, C1) and every byte that is not part of a valid UTF-8 sequence is
// written as an escape ("\n", "\t", "\r", "\x1B"), so that a text from outside cannot move the
// cursor, change colours or forge a line. A backslash is doubled.
std::string escapedControls(std::string_view text);

// The bytes in base64 (RFC 4648, the standard alphabet, padded with "=").
std::string base64Encoded(std::string_view bytes);

// The bytes as lower-case hexadecimal digits, two per byte ("\x01\xAB" gives "01ab").
std::string hexEncoded(std::string_view bytes);

}  // namespace kadrel
