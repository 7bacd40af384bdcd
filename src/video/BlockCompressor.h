#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <vector>

#include "video/LiteralCoder.h"

struct libdeflate_compressor;

namespace kadrel {

// Compresses many small inputs of 3-byte pixels, each as one complete zlib stream (RFC 1950),
// with the coder state set up once for all of them. One instance per thread.
//
// Each input picks its coder by how often a pixel repeats the one before it: flat areas and few
// colours, which repeat a lot, get zlib, which parses such small inputs more tightly; the rest,
// camera grain included, gets libdeflate at the level asked for. At level 1, an input where
// hardly any pixel repeats the one before it or the one above it (camera grain) is coded as
// literals alone (LiteralCoder), which a search for repeats would barely shorten. The bytes depend
// only on the level and the input, never on what was compressed before, so any number of instances
// give the same streams.
class BlockCompressor {
 public:
  // Level 0 (stored) to 9 (smallest); maxInput is the largest input ever given.
  BlockCompressor(int level, std::size_t maxInput);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // The libdeflate level that codes most inputs at one of our levels.
  static int libdeflateLevel(int level);

  // Replaces out with the zlib stream of the size bytes at data (at most maxInput), pixel rows
  // of rowBytes each.
  void compress(const unsigned char* data, std::size_t size, std::size_t rowBytes,
                std::vector<unsigned char>& out);

 private:
  // Earlier results for inputs of one repeated pixel, the commonest block of all.
  struct Solid {
    std::size_t size = 0;
    std::array<unsigned char, 3> pixel{};
    std::vector<unsigned char> stream;
  };

  void code(const unsigned char* data, std::size_t size, std::size_t rowBytes,
            std::vector<unsigned char>& out);
  void codeWithLibdeflate(const unsigned char* data, std::size_t size,
                          std::vector<unsigned char>& out);
  void codeWithZlib(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);
  Solid* findSolid(const unsigned char* data, std::size_t size);

  libdeflate_compressor* main_ = nullptr;
  // At the lower levels zlib is no quicker than libdeflate, and not used.
  bool zlibForRepeats_ = false;
  bool literalsForGrain_ = false;
  LiteralCoder literals_;
  z_stream zlib_{};
  std::size_t bound_;
  std::vector<Solid> solids_;
  std::size_t nextSolid_ = 0;
};

}  // namespace kadrel
