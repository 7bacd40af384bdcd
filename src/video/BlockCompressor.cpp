#include "video/BlockCompressor.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

namespace kadrel {

namespace {

// libdeflate's level for each of ours. Past 9 it switches to its near-optimal parser, which is
// slow and worth it only when asked for the smallest files.
constexpr int deflateLevels[10] = {0, 1, 2, 3, 5, 7, 9, 10, 11, 12};
constexpr int firstZlibLevel = 6;
// Level 9 searches four times as long for blocks no smaller.
constexpr int zlibLevel = 8;
// Over one in this many pixels repeated is a flat block.
constexpr std::size_t flatRepeatShare = 2;
// Under one in this many pixels equal to their left or upper neighbour is grain.
constexpr std::size_t grainRepeatShare = 16;
constexpr int literalsLevel = 1;
constexpr std::size_t solidCacheSize = 32;
constexpr std::size_t pixelBytes = 3;

// A block is at most 3 KiB, so a 4 KiB window sees all of it; a smaller hash table makes the
// per-block reset cheap.
constexpr int zlibWindowBits = 12;
constexpr int zlibMemoryLevel = 6;

libdeflate_compressor* allocate(int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (!compressor) throw std::bad_alloc();
  return compressor;
}

// Every pixel equals the one before it: the input is its first pixel over and over.
bool isSolid(const unsigned char* data, std::size_t size) {
  return size >= pixelBytes && size % pixelBytes == 0 &&
         std::memcmp(data, data + pixelBytes, size - pixelBytes) == 0;
}

// The pixels equal to the pixel before them.
std::size_t countRepeats(const unsigned char* data, std::size_t size) {
  std::size_t repeats = 0;
  for (std::size_t i = pixelBytes; i + pixelBytes <= size; i += pixelBytes) {
    repeats += data[i] == data[i - 3] && data[i + 1] == data[i - 2] && data[i + 2] == data[i - 1];
  }
  return repeats;
}

// The pixel at i and the byte after it, which the caller masks off.
std::uint32_t wordAt(const unsigned char* data, std::size_t i) {
  std::uint32_t word;
  std::memcpy(&word, data + i, sizeof word);
  return word;
}

// Hardly a pixel equals its left or upper neighbour: a search for repeats finds next to nothing.
// Every pixel but the last is read as a word; the three bytes that matter are the same in
// either byte order once masked.
bool isGrain(const unsigned char* data, std::size_t size, std::size_t rowBytes) {
  const std::uint32_t mask = std::endian::native == std::endian::little ? 0x00FFFFFF : 0xFFFFFF00;
  // Pictures with repeats have them early on: the count stops as soon as it is too high.
  const std::size_t allowed = size / pixelBytes / grainRepeatShare;
  std::size_t repeats = 0;
  for (std::size_t i = pixelBytes; i + sizeof(std::uint32_t) <= size && repeats <= allowed;
       i += pixelBytes) {
    const std::uint32_t pixel = wordAt(data, i) & mask;
    repeats += pixel == (wordAt(data, i - pixelBytes) & mask);
    if (i >= rowBytes) repeats += pixel == (wordAt(data, i - rowBytes) & mask);
  }
  return repeats * grainRepeatShare < size / pixelBytes;
}

}  // namespace

int BlockCompressor::libdeflateLevel(int level) {
  return deflateLevels[std::clamp(level, 0, 9)];
}

BlockCompressor::BlockCompressor(int level, std::size_t maxInput) {
  level = std::clamp(level, 0, 9);
  zlibForRepeats_ = level >= firstZlibLevel;
  literalsForGrain_ = level == literalsLevel;
  main_ = allocate(libdeflateLevel(level));
  if (deflateInit2(&zlib_, zlibLevel, Z_DEFLATED, zlibWindowBits, zlibMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    libdeflate_free_compressor(main_);
    throw std::bad_alloc();
  }
  bound_ = std::max({libdeflate_zlib_compress_bound(main_, maxInput),
                     static_cast<std::size_t>(deflateBound(&zlib_, static_cast<uLong>(maxInput))),
                     maxInput + LiteralCoder::kSlack});
}

BlockCompressor::~BlockCompressor() {
  libdeflate_free_compressor(main_);
  deflateEnd(&zlib_);
}

void BlockCompressor::compress(const unsigned char* data, std::size_t size, std::size_t rowBytes,
                               std::vector<unsigned char>& out) {
  if (!isSolid(data, size)) return code(data, size, rowBytes, out);
  if (Solid* known = findSolid(data, size)) {
    out.assign(known->stream.begin(), known->stream.end());
    return;
  }
  code(data, size, rowBytes, out);
  Solid& entry = solids_.size() < solidCacheSize ? solids_.emplace_back() : solids_[nextSolid_];
  nextSolid_ = (nextSolid_ + 1) % solidCacheSize;
  entry.size = size;
  std::copy_n(data, pixelBytes, entry.pixel.begin());
  entry.stream.assign(out.begin(), out.end());
}

void BlockCompressor::code(const unsigned char* data, std::size_t size, std::size_t rowBytes,
                           std::vector<unsigned char>& out) {
  if (literalsForGrain_ && isGrain(data, size, rowBytes)) {
    out.resize(bound_);
    // Grain that the literals would not shorten goes to libdeflate, which stores it.
    if (const std::size_t length = literals_.code(data, size, out.data(), size)) {
      out.resize(length);
      return;
    }
  }
  if (zlibForRepeats_ && countRepeats(data, size) * flatRepeatShare > size / pixelBytes) {
    return codeWithZlib(data, size, out);
  }
  codeWithLibdeflate(data, size, out);
}

void BlockCompressor::codeWithLibdeflate(const unsigned char* data, std::size_t size,
                                         std::vector<unsigned char>& out) {
  out.resize(bound_);
  // The bound leaves room for any input, so the coder cannot run out of space.
  out.resize(libdeflate_zlib_compress(main_, data, size, out.data(), bound_));
}

void BlockCompressor::codeWithZlib(const unsigned char* data, std::size_t size,
                                   std::vector<unsigned char>& out) {
  out.resize(bound_);
  deflateReset(&zlib_);
  zlib_.next_in = const_cast<unsigned char*>(data);
  zlib_.avail_in = static_cast<uInt>(size);
  zlib_.next_out = out.data();
  zlib_.avail_out = static_cast<uInt>(out.size());
  // With the whole input given and deflateBound room, one call always ends the stream.
  deflate(&zlib_, Z_FINISH);
  out.resize(out.size() - zlib_.avail_out);
}

BlockCompressor::Solid* BlockCompressor::findSolid(const unsigned char* data, std::size_t size) {
  for (Solid& solid : solids_) {
    if (solid.size == size && std::equal(solid.pixel.begin(), solid.pixel.end(), data)) {
      return &solid;
    }
  }
  return nullptr;
}

}  // namespace kadrel
