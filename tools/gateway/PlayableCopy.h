#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "format/Status.h"

namespace kadrel {

class VideoDecoder;
struct VideoFrame;

// The copies of the published videos that a browser plays: an H.264 MP4 with its index ahead of
// the pictures, coded by the MP4 export's writer from the frames of the published FLV, and the
// first frame as a PNG poster. They are made one after the other on a thread of their own, so
// that no request waits for one; each appears under its name only once complete.
class PlayableCopy {
 public:
  enum class State { Making, Ready, Failed };

  // folder holds the copies; log takes one line per copy made or failed, on the copy thread.
  PlayableCopy(std::filesystem::path folder, std::function<void(const std::string&)> log);
  // Stops at the next frame: the copy being made is removed and the queued ones are dropped.
  ~PlayableCopy();
  PlayableCopy(const PlayableCopy&) = delete;
  PlayableCopy& operator=(const PlayableCopy&) = delete;

  // Any thread. Ready once the copy of the video id exists, Failed when making it failed since
  // the gateway started, else Making: queued now from the FLV at source unless it already is.
  [[nodiscard]] State request(const std::string& id, const std::filesystem::path& source);

  std::filesystem::path videoOf(const std::string& id) const { return folder_ / (id + ".mp4"); }
  std::filesystem::path posterOf(const std::string& id) const { return folder_ / (id + ".png"); }

 private:
  void run();
  [[nodiscard]] Status make(const std::string& id, const std::filesystem::path& source);
  [[nodiscard]] Status encode(VideoDecoder& decoder, VideoFrame first,
                              const std::filesystem::path& output, double frameRate);

  std::filesystem::path folder_;
  std::function<void(const std::string&)> log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<std::string, std::filesystem::path>> queue_;
  // Only the copies queued, being made or failed; a made one is its file.
  std::map<std::string, State> states_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace kadrel
