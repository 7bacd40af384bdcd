#pragma once

#include <string>

namespace kadrel {

// The text with its ASCII letters upper-cased; other bytes (UTF-8 included) stay as they are.
std::string upperCased(std::string text);

}  // namespace kadrel
