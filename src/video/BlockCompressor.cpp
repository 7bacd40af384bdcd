#include "video/BlockCompressor.h"

#include <new>

namespace kadrel {

namespace {

// A block is at most 3 KiB, so a 4 KiB window sees all of it; a smaller hash table makes the
// per-block reset cheap while the whole block still fits one deflate block.
constexpr int windowBits = 12;
constexpr int memoryLevel = 6;

}  // namespace

BlockCompressor::BlockCompressor(int level, std::size_t maxInput) {
  if (deflateInit2(&stream_, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  bound_ = deflateBound(&stream_, static_cast<uLong>(maxInput));
}

BlockCompressor::~BlockCompressor() {
  deflateEnd(&stream_);
}

void BlockCompressor::compress(const unsigned char* data, std::size_t size,
                               std::vector<unsigned char>& out) {
  out.resize(bound_);
  deflateReset(&stream_);
  stream_.next_in = const_cast<unsigned char*>(data);
  stream_.avail_in = static_cast<uInt>(size);
  stream_.next_out = out.data();
  stream_.avail_out = static_cast<uInt>(out.size());
  // With the whole input given and deflateBound room, one call always ends the stream.
  deflate(&stream_, Z_FINISH);
  out.resize(out.size() - stream_.avail_out);
}

}  // namespace kadrel
