#pragma once

#include <string>
#include <string_view>

namespace kadrel {

// Percent-encodes everything but the unreserved characters (ASCII letters and digits, - . _ ~),
// so the value is safe in a query: "#" becomes %23, a blank %20, the UTF-8 of "é" %C3%A9, in
// every locale.
std::string percentEncode(std::string_view text);

// The address as it may be shown: a user name and password before the host are replaced by
// "***" ("rtsp://***@camera.local/live"). Every text that quotes an address the user gave goes
// through this, so credentials reach no screen, console or log.
std::string maskCredentials(std::string_view address);

}  // namespace kadrel
