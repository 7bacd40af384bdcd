#pragma once

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace kadrel {

// Zlib streams kept for many small inputs: each compress() is a complete zlib stream
// (RFC 1950), but the allocation and set-up are paid once, not per block. Inputs without
// repeats (camera grain) can skip the search for matches, which finds next to nothing there
// and costs most of the time.
class BlockCompressor {
 public:
  // Level 0 to 9, or Z_DEFAULT_COMPRESSION; maxInput is the largest input ever given.
  BlockCompressor(int level, std::size_t maxInput);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // Replaces out with the zlib stream of the size bytes at data (at most maxInput); with
  // literalsOnly, Huffman coding alone.
  void compress(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out,
                bool literalsOnly = false);

 private:
  z_stream matching_{};
  z_stream literals_{};
  std::size_t bound_;
};

}  // namespace kadrel
