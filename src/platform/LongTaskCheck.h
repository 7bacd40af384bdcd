#pragma once

#include <functional>
#include <string>
#include <typeinfo>

namespace kadrel {

// A debug aid for the rule that nothing on the loop thread takes more than a few milliseconds:
// the loops run every task through run(), which, while the check is on, times it on the steady
// clock and reports a task that took longer than the limit, with the name of its function.
// On in the test build (KADREL_LONG_TASK_MS), off otherwise. Switched on or off before loops run.
class LongTaskCheck {
 public:
  using Reporter = std::function<void(const std::string& task, double elapsedMs)>;

  static void enable(double limitMs, Reporter report);
  static void disable();
  static bool enabled();

  // Runs fn, timing it while the check is on.
  static void run(const std::function<void()>& fn);
  // Names the running task after fn, for tasks that only dispatch to it (a timer's tick).
  static void describe(const std::function<void()>& fn);
  // A readable name of the function fn holds (its demangled type: the lambda and where it is).
  static std::string nameOf(const std::function<void()>& fn);
  static std::string nameOf(const std::type_info& type);
};

}  // namespace kadrel
