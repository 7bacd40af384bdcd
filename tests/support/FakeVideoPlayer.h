#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/VideoPlayer.h"

namespace kadrel {

// A player that does what it is told and reports only what the test scripts: it records every
// call, and the test moves it to a state, a time or a frame, which it reports like the real one.
class FakeVideoPlayer : public VideoPlayer {
 public:
  ~FakeVideoPlayer() override {
    if (destroyed) *destroyed = true;
  }

  void load(const std::filesystem::path& path) override {
    loaded.push_back(path);
    become(PlayerState::Loading);
  }
  // As the real one: only a video that is ready or paused starts.
  void play() override {
    calls.push_back("play");
    if (state_ == PlayerState::Ready || state_ == PlayerState::Paused) become(PlayerState::Playing);
  }
  void pause() override {
    calls.push_back("pause");
    if (state_ == PlayerState::Playing) become(PlayerState::Paused);
  }
  void seek(double seconds) override {
    calls.push_back("seek");
    seeks.push_back(seconds);
  }
  void clear() override {
    calls.push_back("clear");
    become(PlayerState::Empty);
  }

  PlayerState state() const override { return state_; }
  const std::string& message() const override { return message_; }
  double durationSeconds() const override { return duration_; }
  double currentTimeSeconds() const override { return time_; }
  BitmapPtr frame() const override { return frame_; }

  // The file is open: its duration and first frame, then "ready".
  void finishLoading(double durationSeconds, BitmapPtr first = nullptr) {
    duration_ = durationSeconds;
    show(std::move(first));
    become(PlayerState::Ready);
  }
  void show(BitmapPtr bitmap) {
    frame_ = std::move(bitmap);
    if (onFrame) onFrame(frame_);
  }
  void reportTime(double seconds) {
    time_ = seconds;
    if (onTimeChange) onTimeChange(seconds);
  }
  // The end of the video: the last time, then "ready".
  void reachEnd() {
    reportTime(duration_);
    become(PlayerState::Ready);
  }
  void failWith(std::string message) {
    message_ = std::move(message);
    become(PlayerState::Failed);
  }
  void become(PlayerState state) {
    state_ = state;
    if (onStateChange) onStateChange(state);
  }

  std::vector<std::filesystem::path> loaded;
  std::vector<std::string> calls;
  std::vector<double> seeks;
  // Set to true when the player is destroyed, if given.
  bool* destroyed = nullptr;

 private:
  PlayerState state_ = PlayerState::Empty;
  std::string message_;
  double duration_ = 0;
  double time_ = 0;
  BitmapPtr frame_;
};

}  // namespace kadrel
