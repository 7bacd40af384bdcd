#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>

#include "platform/ScheduledLoop.h"

namespace kadrel {

// The loop of the window: runs on the Qt GUI thread. One precise single-shot timer is armed for
// the earliest task after every run; posts from other threads queue a run through Qt's event
// queue, so nothing spins while the loop is idle.
class QtEventLoop : public QObject, public ScheduledLoop {
  Q_OBJECT

 public:
  QtEventLoop();

  double now() const override;
  // Runs nothing more, for an application that is ending.
  void halt();
  bool halted() const { return halted_; }
  // The times the loop woke to run what was due or posted.
  std::uint64_t runs() const { return runs_; }

 protected:
  // Any thread.
  void wake() override;

 private:
  void runDue();
  void rearm();

  QElapsedTimer clock_;
  QTimer timer_;
  std::atomic<bool> wakeQueued_{false};
  bool halted_ = false;
  std::uint64_t runs_ = 0;
};

}  // namespace kadrel
