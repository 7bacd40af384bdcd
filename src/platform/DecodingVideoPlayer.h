#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "format/Result.h"
#include "platform/Lifetime.h"
#include "platform/VideoDecoder.h"
#include "platform/VideoPlayer.h"
#include "platform/Worker.h"

namespace kadrel {

// Opens a decoder for a file; runs on the player's worker, so it may block (load a plugin).
using VideoOpener =
    std::function<Result<std::unique_ptr<VideoDecoder>>(const std::filesystem::path&)>;

// A VideoPlayer over a VideoDecoder that runs on a worker thread of the player's own. The loop
// side keeps at most two decoded frames waiting behind the one on screen, and shows each frame
// at the loop time at which playback started plus its timestamp's distance from where it
// started: a frame that comes late is shown at once and does not delay the ones after it, so
// a long video does not drift from the clock.
class DecodingVideoPlayer : public VideoPlayer {
 public:
  static constexpr std::size_t kFramesAhead = 2;

  DecodingVideoPlayer(EventLoop& loop, VideoOpener opener);
  // Waits for the frame being decoded, if any, and ends the worker.
  ~DecodingVideoPlayer() override;
  DecodingVideoPlayer(const DecodingVideoPlayer&) = delete;
  DecodingVideoPlayer& operator=(const DecodingVideoPlayer&) = delete;

  void load(const std::filesystem::path& path) override;
  void play() override;
  void pause() override;
  void seek(double seconds) override;
  void clear() override;

  PlayerState state() const override { return state_; }
  const std::string& message() const override { return message_; }
  double durationSeconds() const override { return duration_; }
  double currentTimeSeconds() const override { return currentTime_; }
  BitmapPtr frame() const override { return frame_; }

 private:
  using Decoded = Result<std::optional<VideoFrame>>;
  struct Opened {
    double durationSeconds;
    VideoFrame first;
  };

  // Runs work(decoder) on the worker and done(result) on the loop, unless a newer load, seek
  // or clear came first.
  template <class Work, class Done>
  void onWorker(Work work, Done done);
  void restart();
  void opened(const Result<Opened>& result);
  void sought(const Decoded& result, double seconds);
  void decodeAhead();
  void decoded(const Decoded& result);
  void scheduleNext();
  void presentNext();
  void reachEnd();
  void show(const BitmapPtr& bitmap);
  void setTime(double seconds);
  void setState(PlayerState state);
  void fail(const std::string& message);

  EventLoop& loop_;
  VideoOpener opener_;
  // Worker thread only.
  std::unique_ptr<VideoDecoder> decoder_;
  // Changed by the loop thread on every load, seek and clear; work asked for under an older
  // value is skipped on the worker and its result dropped on the loop.
  std::atomic<unsigned> generation_{0};

  // Loop thread only.
  PlayerState state_ = PlayerState::Empty;
  std::string message_;
  double duration_ = 0;
  double currentTime_ = 0;
  BitmapPtr frame_;
  std::deque<VideoFrame> ahead_;
  std::size_t decoding_ = 0;
  bool decodedAll_ = false;
  bool atEnd_ = false;
  double clockStartMs_ = 0;
  double mediaStartSeconds_ = 0;
  TaskId presentTask_ = 0;

  Worker worker_;
  Lifetime lifetime_;
};

}  // namespace kadrel
