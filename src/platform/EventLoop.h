#pragma once

#include <cstdint>
#include <functional>

namespace kadrel {

using TaskId = std::uint64_t;

// The one thread of behaviour. Every method is called on the loop thread, except post() and the
// background-work count, which any thread may use. Callbacks always run on the loop thread.
class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Milliseconds since the loop started, with fractions (timers keep exact periods).
  virtual double now() const = 0;
  // Runs fn on the loop thread as soon as possible, after what is already queued.
  virtual void post(std::function<void()> fn) = 0;

  // One-shot: runs fn once, ms milliseconds from now. The id cancels it.
  virtual TaskId delay(double ms, std::function<void()> fn) = 0;
  // Cancels a delay or a frame subscription; unknown or finished ids are ignored.
  virtual void cancel(TaskId id) = 0;

  // Display-frame notices: fn runs once per display frame until cancelled.
  virtual TaskId onFrame(std::function<void()> fn) = 0;
  virtual void setFrameRate(double framesPerSecond) = 0;
  virtual double frameRate() const = 0;

  // Work on a worker thread that will post its result: a virtual loop waits for it before it
  // moves time on, so background work takes no virtual time. Use BackgroundWork below.
  virtual void backgroundWorkStarted() = 0;
  virtual void backgroundWorkFinished() = 0;
  // Posts fn and ends one piece of background work in one step, so that the loop cannot run fn,
  // end and be destroyed while the worker is still inside this call.
  virtual void finishBackgroundWork(std::function<void()> fn) = 0;
};

// A token for one piece of background work: made on the loop thread, moved to the worker, which
// hands its result back with finish(). A token dropped without finish() just ends the work.
class BackgroundWork {
 public:
  explicit BackgroundWork(EventLoop& loop) : loop_(&loop) { loop_->backgroundWorkStarted(); }
  BackgroundWork(BackgroundWork&& other) noexcept : loop_(other.loop_) { other.loop_ = nullptr; }
  BackgroundWork& operator=(BackgroundWork&&) = delete;
  BackgroundWork(const BackgroundWork&) = delete;
  ~BackgroundWork() {
    if (loop_) loop_->backgroundWorkFinished();
  }

  // Posts fn to the loop and ends the work. Any thread, at most once.
  void finish(std::function<void()> fn) {
    if (!loop_) return;
    EventLoop* loop = loop_;
    loop_ = nullptr;
    loop->finishBackgroundWork(std::move(fn));
  }

 private:
  EventLoop* loop_;
};

}  // namespace kadrel
