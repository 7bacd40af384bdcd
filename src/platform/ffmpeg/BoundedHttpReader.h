#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
struct AVIOInterruptCB;

namespace kadrel {

// An HTTP input for FFmpeg's demuxers that reads at most kPictureBudgetBytes toward one picture:
// a camera that declares a part of 2 GB, sends a stream without boundaries or a part header
// without an end is refused once it has sent that much, so what it sends never takes more memory
// than one large picture. Made, read and closed on one worker thread.
class BoundedHttpReader {
 public:
  // A compressed picture of kLargestPictureSide x kLargestPictureSide at the finest quality
  // stays well below 32 MB; the rest is room for a part's headers.
  static constexpr std::int64_t kLargestPictureBytes = std::int64_t{32} << 20;
  static constexpr std::int64_t kPictureBudgetBytes = kLargestPictureBytes + (64 << 10);

  // The most read toward one picture, over every reader that counts into it. Any thread.
  struct Tally {
    std::atomic<std::int64_t> mostBytesForOnePicture{0};
  };

  // Opens url with FFmpeg's HTTP protocol, watching interrupt; a negative FFmpeg code when it
  // cannot be opened.
  static int open(const std::string& url, const AVIOInterruptCB& interrupt, Tally& tally,
                  std::unique_ptr<BoundedHttpReader>& reader);
  ~BoundedHttpReader();
  BoundedHttpReader(const BoundedHttpReader&) = delete;
  BoundedHttpReader& operator=(const BoundedHttpReader&) = delete;

  // The context to read through, for AVFormatContext::pb; the reader keeps owning it.
  AVIOContext* context() const { return bounded_; }
  // A picture came: the count starts again for the next one.
  void pictureTaken() { sincePicture_ = 0; }
  // The camera sent more than the budget toward one picture; every read fails from then on.
  bool refused() const { return refused_; }

 private:
  BoundedHttpReader(AVIOContext* http, Tally& tally);
  static int read(void* opaque, std::uint8_t* buffer, int size);
  // Answers only AVSEEK_SIZE: the size the HTTP answer declares.
  static std::int64_t size(void* opaque, std::int64_t offset, int whence);

  AVIOContext* http_;
  AVIOContext* bounded_ = nullptr;
  Tally& tally_;
  std::int64_t sincePicture_ = 0;
  bool refused_ = false;
};

}  // namespace kadrel
