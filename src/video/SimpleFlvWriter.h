#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "format/Bitmap.h"
#include "format/Status.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Worker.h"
#include "video/VideoWriter.h"

namespace kadrel {

class AsyncFileStream;
class ScreenVideoEncoder;
class WorkerPool;

// Writes FLV videos: one metadata tag, then one Screen Video key frame per saved picture.
//
// Main (and the command line) make one writer and hand it to whoever renders. For each file
// the calls are createFile once, saveFrame once per frame, then closeFile (or discardFile) once.
//
// Threads: every call comes from the loop thread passed to createFile, and none of them waits.
// saveFrame hands the frame to a coder thread, which spreads its blocks over the worker pool and
// hands the tag to a background file writer; frames are coded and written in the order given.
// The file is written under its partial name (Files::partialPathOf) and replaces the target only
// once its last byte reached storage, so a cancelled, failed or killed render never leaves a
// cut-off video under the target's name. Threads start with the first file, not before.
class SimpleFlvWriter : public VideoWriter {
 public:
  static constexpr int defaultCompressionLevel = 6;
  static constexpr double kMinFrameRate = 0.1;
  static constexpr double kMaxFrameRate = 1000;

  // files makes the output files; workers share the coding of each frame's blocks. Both must
  // outlive the writer.
  SimpleFlvWriter(Files& files, WorkerPool& workers);
  // Waits for the queued work; an open file is dropped.
  ~SimpleFlvWriter() override;
  SimpleFlvWriter(const SimpleFlvWriter&) = delete;
  SimpleFlvWriter& operator=(const SimpleFlvWriter&) = delete;

  // The text of the metadata's "metadatacreator" entry.
  static std::string_view creator();
  // Whether frames pictures at frameRate fit a video: a rate from 0.1 to 1000 per second and
  // timestamps within the format's 24 bits. The message says what to change.
  static Status checkTiming(double frameRate, std::size_t frames);

  // The level of the files created from now on: zlib level 0 (stored) to 9 (smallest).
  void setCompressionLevel(int level);
  int compressionLevel() const { return compressionLevel_; }
  // Bytes a file may have waiting for storage before the coder waits (memory under slow storage).
  void setMaxBytesInFlight(std::size_t bytes) { maxBytesInFlight_ = bytes; }

  // Checks the size and timing, then starts file (creating its partial file and writing the
  // header and the metadata in the background). duration in seconds, 0 or less when unknown;
  // with a duration, a video whose timestamps would leave 24 bits is refused here, before
  // anything is written. A file that cannot be made shows in the results of saveFrame and
  // closeFile. loop must outlive the file's notices.
  Status createFile(EventLoop& loop, const std::filesystem::path& file, int width, int height,
                    double frameRate, double duration = 0) override;
  // Codes frame as the next video tag on the coder thread: pixels outside frame are black, a
  // larger frame is cut to its top-left part. saved(result) runs on the loop once the tag is
  // coded and handed to the file writer; a failed result (full storage) ends the file's use.
  // Frames given before earlier ones were saved simply queue. Refused at once, with no notice,
  // without an open file or when the frame's timestamp would leave 24 bits.
  Status saveFrame(std::shared_ptr<const Bitmap> frame, std::function<void(Status)> saved) override;
  // Ends the file. whenClosed(result) runs on the loop once every byte is written, flushed and
  // the file carries its name; on failure nothing is left under the name and the earlier file
  // of that name, if any, is untouched.
  Status closeFile(std::function<void(Status)> whenClosed) override;
  // Abandons the file (a cancelled render): no more bytes, its partial file is removed and any
  // earlier file of that name is untouched; then whenGone(result) runs on the loop.
  Status discardFile(std::function<void(Status)> whenGone) override;

  bool isOpen() const override { return video_ != nullptr; }
  // Bytes of the open file coded and waiting for storage.
  std::size_t bytesInFlight() const;

 private:
  struct Video;

  void writeHeader(Video& video) const;
  void writeMetadata(Video& video) const;
  static void writeTag(Video& video, std::uint8_t type, std::uint32_t timestamp, std::string tag);
  static void codeFrame(Video& video, const Bitmap& frame, std::uint32_t timestamp);
  void finishFile(std::function<void(Status)> done, bool keep);

  Files& files_;
  int compressionLevel_ = defaultCompressionLevel;
  WorkerPool& workers_;
  std::size_t maxBytesInFlight_;

  double frameRate_ = 0;
  double duration_ = 0;
  std::uint32_t iteration_ = 0;
  EventLoop* loop_ = nullptr;
  std::shared_ptr<Video> video_;

  // Declared so that the coder ends first, then the file writer.
  std::unique_ptr<Worker> fileWriter_;
  std::unique_ptr<Worker> coder_;
};

}  // namespace kadrel
