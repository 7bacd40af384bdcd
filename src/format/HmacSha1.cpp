#include "format/HmacSha1.h"

#include <string>

namespace kadrel {

namespace {

constexpr std::size_t kBlockBytes = 64;

std::uint32_t rotatedLeft(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

class Sha1 {
 public:
  void add(std::string_view bytes) {
    for (const char c : bytes) {
      block_[filled_++] = static_cast<std::uint8_t>(c);
      if (filled_ == kBlockBytes) compressBlock();
    }
    lengthBytes_ += bytes.size();
  }

  Sha1Digest finish() {
    const std::uint64_t lengthBits = lengthBytes_ * 8;
    // A one bit, zeros up to 8 bytes short of a block's end, then the length, big-endian.
    block_[filled_++] = 0x80;
    if (filled_ > kBlockBytes - 8) {
      while (filled_ < kBlockBytes) block_[filled_++] = 0;
      compressBlock();
    }
    while (filled_ < kBlockBytes - 8) block_[filled_++] = 0;
    for (int shift = 56; shift >= 0; shift -= 8) {
      block_[filled_++] = static_cast<std::uint8_t>(lengthBits >> shift);
    }
    compressBlock();
    Sha1Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
      digest[i] = static_cast<std::uint8_t>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
    return digest;
  }

 private:
  void compressBlock() {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
      w[t] = std::uint32_t(block_[4 * t]) << 24 | std::uint32_t(block_[4 * t + 1]) << 16 |
             std::uint32_t(block_[4 * t + 2]) << 8 | std::uint32_t(block_[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t)
      w[t] = rotatedLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f;
      std::uint32_t k;
      if (t < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (t < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      const std::uint32_t next = rotatedLeft(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = rotatedLeft(b, 30);
      b = a;
      a = next;
    }
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    filled_ = 0;
  }

  std::uint32_t state_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::uint8_t block_[kBlockBytes] = {};
  std::size_t filled_ = 0;
  std::uint64_t lengthBytes_ = 0;
};

std::string_view bytesOf(const Sha1Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

Sha1Digest sha1(std::string_view message) {
  Sha1 hash;
  hash.add(message);
  return hash.finish();
}

Sha1Digest hmacSha1(std::string_view key, std::string_view message) {
  // A key longer than a block is replaced by its digest; a shorter one is padded with zeros.
  const Sha1Digest longKey = key.size() > kBlockBytes ? sha1(key) : Sha1Digest{};
  if (key.size() > kBlockBytes) key = bytesOf(longKey);
  std::string inner(kBlockBytes, '\x36');
  std::string outer(kBlockBytes, '\x5c');
  for (std::size_t i = 0; i < key.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ key[i]);
    outer[i] = static_cast<char>(outer[i] ^ key[i]);
  }
  Sha1 innerHash;
  innerHash.add(inner);
  innerHash.add(message);
  const Sha1Digest innerDigest = innerHash.finish();
  Sha1 outerHash;
  outerHash.add(outer);
  outerHash.add(bytesOf(innerDigest));
  return outerHash.finish();
}

}  // namespace kadrel
