#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"
#include "platform/EventLoop.h"
#include "platform/Status.h"
#include "platform/Worker.h"

namespace kadrel {

class AsyncFileStream;
class ScreenVideoEncoder;
class WorkerPool;

// Writes FLV videos: one metadata tag, then one Screen Video key frame per saved picture.
//
// There is one writer per process (getInstance()). For each file the calls are createFile once,
// saveFrame once per frame, then closeFile (or discardFile) once.
//
// Threads: every call comes from the loop thread passed to createFile. saveFrame codes the
// frame before it returns, spreading the blocks over a pool of coder threads; the coded bytes go
// to a background writer thread that writes them in order. closeFile returns at once; the file
// is complete only when its completion notice runs on the loop. Until then the file must not be
// read, moved or deleted. A failed write (full storage) is reported by the next saveFrame and by
// the completion notice; the incomplete file is left for the caller to delete.
class SimpleFlvWriter {
 public:
  static constexpr int defaultCompressionLevel = 6;

  static SimpleFlvWriter& getInstance();
  // The text of the metadata's "metadatacreator" entry.
  static std::string_view creator();

  // Settings for the files created from now on. Level: zlib level 0 (stored) to 9 (smallest).
  // Workers: coder threads, the loop thread included; 0 means one per available CPU.
  void setCompressionLevel(int level);
  int compressionLevel() const { return compressionLevel_; }
  void setWorkerCount(int workers);
  int workerCount() const;

  // Opens file for writing (created, or emptied) and writes the header and the metadata.
  // duration in seconds, 0 or less when unknown. loop must outlive the file's completion notice.
  Status createFile(EventLoop& loop, const std::filesystem::path& file, int width, int height,
                    double frameRate, double duration = 0);
  // Codes one frame as the next video tag: pixels outside frame are black, a larger frame is
  // cut to its top-left part.
  Status saveFrame(const Bitmap& frame);
  // Ends the file. whenClosed(result) runs on the loop once every byte is written and the file
  // is closed; result tells whether the whole file reached storage.
  Status closeFile(std::function<void(Status)> whenClosed);
  // Abandons the file (a cancelled render): no more bytes, the file is closed and deleted, then
  // whenGone(result) runs on the loop.
  Status discardFile(std::function<void(Status)> whenGone);

  bool isOpen() const { return stream_ != nullptr; }

 private:
  SimpleFlvWriter();
  ~SimpleFlvWriter();

  Status checkOpen() const;
  void prepareCoder();
  void writeHeader();
  void writeMetadata();
  void writeTag(std::uint8_t type, std::uint32_t timestamp, std::string tag);

  int compressionLevel_ = defaultCompressionLevel;
  int workers_ = 0;

  int frameWidth_ = 0;
  int frameHeight_ = 0;
  double frameRate_ = 0;
  double duration_ = 0;
  std::filesystem::path file_;
  std::uint32_t previousTagSize_ = 0;
  std::uint32_t iteration_ = 0;

  Worker writerThread_;
  std::unique_ptr<AsyncFileStream> stream_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<ScreenVideoEncoder> encoder_;
};

}  // namespace kadrel
