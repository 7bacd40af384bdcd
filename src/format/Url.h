#pragma once

#include <optional>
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

// The credentials of an address "scheme://user:password@host…" are what maskCredentials hides;
// the helpers below split them along the same lines, so what is hidden is what is kept apart.
// User and password are taken as written (percent-encoded).

// True when the address names a user before its host.
bool hasUser(std::string_view address);
// The password after the user, or nothing when the address holds none.
std::optional<std::string> passwordOf(std::string_view address);
// The address without ":password" after its user; the address itself when it holds none.
std::string withoutPassword(std::string_view address);
// The address with the password (percent-encoded) after its user, replacing one it held; the
// address itself when it names no user.
std::string withPassword(std::string_view address, std::string_view password);
// What tells the credentials of one camera from another's: scheme, user, host, port and path,
// without password, query or fragment ("rtsp://viewer@10.0.0.5:554/live").
std::string credentialScope(std::string_view address);

}  // namespace kadrel
