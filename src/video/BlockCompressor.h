#pragma once

#include <zlib.h>

#include <cstddef>
#include <vector>

namespace kadrel {

// One zlib stream kept for many small inputs: each compress() is a complete zlib stream
// (RFC 1950), but the allocation and set-up are paid once, not per block.
class BlockCompressor {
 public:
  // Level 0 to 9, or Z_DEFAULT_COMPRESSION; maxInput is the largest input ever given.
  BlockCompressor(int level, std::size_t maxInput);
  ~BlockCompressor();
  BlockCompressor(const BlockCompressor&) = delete;
  BlockCompressor& operator=(const BlockCompressor&) = delete;

  // Replaces out with the zlib stream of the size bytes at data (at most maxInput).
  void compress(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out);

 private:
  z_stream stream_{};
  std::size_t bound_;
};

}  // namespace kadrel
