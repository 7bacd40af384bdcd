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
  // Level 0 stores; Huffman coding would still compress, so it is not used then.
  const int literalLevel = level == 0 ? 0 : Z_DEFAULT_COMPRESSION;
  if (deflateInit2(&matching_, level, Z_DEFLATED, windowBits, memoryLevel, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::bad_alloc();
  }
  if (deflateInit2(&literals_, literalLevel, Z_DEFLATED, windowBits, memoryLevel, Z_HUFFMAN_ONLY) !=
      Z_OK) {
    deflateEnd(&matching_);
    throw std::bad_alloc();
  }
  bound_ = deflateBound(&matching_, static_cast<uLong>(maxInput));
}

BlockCompressor::~BlockCompressor() {
  deflateEnd(&matching_);
  deflateEnd(&literals_);
}

void BlockCompressor::compress(const unsigned char* data, std::size_t size,
                               std::vector<unsigned char>& out, bool literalsOnly) {
  z_stream& stream = literalsOnly ? literals_ : matching_;
  out.resize(bound_);
  deflateReset(&stream);
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // With the whole input given and deflateBound room, one call always ends the stream.
  deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
}

}  // namespace kadrel
