#pragma once

#include <string>
#include <string_view>

namespace kadrel {

// Percent-encodes everything but the unreserved characters (letters, digits, - . _ ~), so the
// value is safe in a query: "#" becomes %23, a blank %20.
std::string percentEncode(std::string_view text);

}  // namespace kadrel
