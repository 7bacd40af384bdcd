#pragma once

#include <memory>
#include <string>
#include <vector>

#include "format/Bitmap.h"
#include "platform/WorkerPool.h"
#include "video/BlockCompressor.h"

namespace kadrel {

// Codes pictures of one fixed size as Screen Video key frames: 32 x 32 blocks from the bottom
// row up, each block's BGR pixels one zlib stream. The blocks of a frame are compressed on the
// pool's threads and joined in block order, so the bytes do not depend on the thread count.
class ScreenVideoEncoder {
 public:
  // The pool must outlive the encoder. encode() runs on one thread at a time, not one of the
  // pool's, which works on every frame itself.
  ScreenVideoEncoder(int width, int height, int level, WorkerPool& pool);

  int width() const { return width_; }
  int height() const { return height_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // Appends the video tag data of frame: the 5-byte codec header, then every block. Pixels
  // outside frame are black; a larger frame is cut to its top-left part.
  void encode(const Bitmap& frame, std::string& out);
  // Writes to out the bytes block index (from 0, bottom row first) compresses: its BGR pixel
  // rows from the bottom up, black outside frame. out has room for 32 x 32 pixels; returns the
  // bytes written.
  std::size_t blockPixels(const Bitmap& frame, int index, unsigned char* out) const;

 private:
  struct Slot {
    std::unique_ptr<BlockCompressor> compressor;
    std::vector<unsigned char> pixels;
  };

  int blockWidthAt(int column) const;
  void encodeBlock(const Bitmap& frame, int index, Slot& slot);
  void appendHeader(std::string& out) const;

  int width_;
  int height_;
  int columns_;
  int rows_;
  WorkerPool& pool_;
  std::vector<Slot> slots_;
  std::vector<std::vector<unsigned char>> blocks_;
};

}  // namespace kadrel
