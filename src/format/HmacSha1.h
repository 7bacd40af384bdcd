#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kadrel {

// The keyed digest of OAuth 1.0a signatures: HMAC (RFC 2104) over SHA-1 (FIPS 180-4). Small
// enough to keep a cryptography library out of every program that signs one request a post.
using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::string_view message);
Sha1Digest hmacSha1(std::string_view key, std::string_view message);

}  // namespace kadrel
