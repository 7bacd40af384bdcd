#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "format/Bitmap.h"
#include "platform/EventLoop.h"

namespace kadrel {

enum class PlayerState { Empty, Loading, Ready, Playing, Paused, Failed };

// The name a state is reported by: "empty", "loading", "ready", "playing", "paused", "failed".
const char* playerStateName(PlayerState state);

// The player of one FLV video. Every method is called on the loop thread, and every notice is
// called there too, after the player's own state has changed, so a notice may call back into
// the player. Decoding happens off the loop; the player owns its decoding thread and ends it
// in its destructor, after which no notice comes.
class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;

  // Opens the file at path, dropping whatever was loaded: "loading", then "ready" at time 0
  // with the duration and the first frame, or "failed" with a message that names the file
  // and what is wrong with it.
  virtual void load(const std::filesystem::path& path) = 0;
  // Plays from the current time at the file's own timestamps, or from the start when the
  // current time is the end: "playing". At the end of the last frame the time becomes the
  // duration and the state "ready". Ignored unless ready or paused.
  virtual void play() = 0;
  // Stops at the current frame: "paused". Ignored unless playing.
  virtual void pause() = 0;
  // Shows the frame on screen at seconds (clamped to the video) and makes it the current
  // time; playback, when it runs, goes on from there. Ignored unless ready, playing or paused.
  virtual void seek(double seconds) = 0;
  // Stops playback and lets go of the file: "empty".
  virtual void clear() = 0;

  virtual PlayerState state() const = 0;
  // Why the state is "failed"; empty otherwise.
  virtual const std::string& message() const = 0;
  // Seconds to the end of the last frame that decodes; 0 until known.
  virtual double durationSeconds() const = 0;
  virtual double currentTimeSeconds() const = 0;
  // The frame shown at the current time; null until the first frame is decoded. Shared with
  // the painter, never changed once handed out.
  virtual BitmapPtr frame() const = 0;

  // Notices, set by the owner of the player.
  std::function<void(PlayerState)> onStateChange;
  std::function<void(double seconds)> onTimeChange;
  std::function<void(const BitmapPtr&)> onFrame;
};

// Makes a player that posts to loop; owned by the caller, who keeps loop alive longer.
using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>(EventLoop& loop)>;

}  // namespace kadrel
