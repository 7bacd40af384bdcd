#pragma once

#include "platform/ScheduledLoop.h"

namespace kadrel {

// The loop of the tests: time moves only through advance(). Background work (decodes, the FLV
// stream) is waited for before time moves, so it takes no virtual time and results are exact.
class VirtualLoop : public ScheduledLoop {
 public:
  double now() const override { return now_; }

  // Moves time on by ms, running every posted function, delay and display frame that falls due,
  // in order of due time.
  void advance(double ms);
  // Runs everything that is due now, including what that posts, and waits for background work.
  void runUntilIdle();
  // When the loop would next wake by itself (its earliest delay or display frame); nothing when
  // only a post can wake it.
  std::optional<double> nextWakeMs() const { return nextDue(); }

 private:
  double now_ = 0;
};

}  // namespace kadrel
