#pragma once

#include <string>

namespace kadrel {

// The UTF-8 text with its letters upper-cased: ASCII, the Latin letters with accents (Latin-1
// and Latin Extended-A), Greek and Cyrillic. A letter without a single upper-case form (ß) and
// bytes that are not valid UTF-8 stay as they are.
std::string upperCased(const std::string& text);

}  // namespace kadrel
