#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "format/Result.h"
#include "platform/CameraName.h"
#include "platform/ffmpeg/BoundedHttpReader.h"
#include "platform/ffmpeg/MonotonicClock.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

namespace kadrel {

class FilterGraph;

// One opened FFmpeg input: a video device, a network address or a file with the decoder of its
// video stream, or a filter graph read straight from its output (FilterGraph). Made, read and
// closed on one worker thread; a picture it gives may be handed to any thread.
class FfmpegInput {
 public:
  // What may cut an open or a read short, from any thread: a stop, the owner giving up on the
  // input, or a deadline passed (nanoseconds of clock).
  struct Interrupt {
    explicit Interrupt(const MonotonicClock& clock) : clock(clock) {}

    const MonotonicClock& clock;
    std::atomic<bool> stopping{false};
    std::atomic<bool> abandoned{false};
    std::atomic<std::int64_t> deadlineNs{0};

    void allow(std::chrono::nanoseconds time);
    bool due() const;
  };
  struct Picture {
    // Null at the end of the input.
    std::shared_ptr<const AVFrame> frame;
    // When the picture is due, from the input's first picture on, and how long it stays.
    double ptsMs = 0;
    double durationMs = 0;
  };
  struct Mode {
    int width;
    int height;
    double framesPerSecond;
  };

  // Opens name (of a kind read through FFmpeg) asking devices for mode; interrupt is watched
  // while the input lives, and an HTTP address counts what it reads toward a picture into
  // tally. The failure says why, the address masked.
  static Result<std::unique_ptr<FfmpegInput>> open(const CameraName& name, Mode mode,
                                                   Interrupt& interrupt,
                                                   BoundedHttpReader::Tally& tally);
  ~FfmpegInput();
  FfmpegInput(const FfmpegInput&) = delete;
  FfmpegInput& operator=(const FfmpegInput&) = delete;

  // The next picture, a picture without a frame at the end of the input, or a failure when
  // reading broke off (an interrupt included).
  Result<Picture> next();
  // The failure of next() was a picture refused for its size (an HTTP camera sent more than
  // BoundedHttpReader::kLargestPictureBytes toward it).
  bool refusedPicture() const { return reader_ && reader_->refused(); }
  // An address that answers one picture per request (an HTTP snapshot), not a stream.
  bool isSnapshot() const { return snapshot_; }
  // "The camera at rtsp://***@host/live", "The video file /x.mp4" …: the input in messages.
  const std::string& shownName() const { return shownName_; }

 private:
  FfmpegInput(AVFormatContext* format, std::unique_ptr<BoundedHttpReader> reader,
              AVCodecContext* decoder, int stream, std::string shownName, Interrupt& interrupt);
  FfmpegInput(std::unique_ptr<FilterGraph> graph, std::string shownName, Interrupt& interrupt);
  static Result<std::unique_ptr<FfmpegInput>> openGraph(const std::string& description,
                                                        const std::string& shown,
                                                        Interrupt& interrupt);
  Result<Picture> nextDecoded();
  Result<Picture> nextOfGraph();
  Picture picture(std::int64_t pts);

  // Null but for an HTTP address; closed after format_, which reads through it.
  std::unique_ptr<BoundedHttpReader> reader_;
  // Null for a filter graph.
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::unique_ptr<FilterGraph> graph_;
  AVFrame* frame_;
  int stream_ = 0;
  std::string shownName_;
  Interrupt& interrupt_;
  bool snapshot_ = false;
  bool draining_ = false;
  // Of the pictures' timestamps.
  double timeBase_ = 0;
  double firstPtsMs_ = -1;
  double lastPtsMs_ = 0;
  double frameMs_ = 0;
};

}  // namespace kadrel
