#pragma once

#include <string>

#include "format/Result.h"

namespace kadrel {

// Keeps the machine from going to sleep for as long as it is held: the login manager's
// inhibitor lock, which lasts while its file descriptor is open. Its code lives in a library of
// its own (kadrel_sleeplock) so that only the programs that hold one link the bus library.
class SleepLock {
 public:
  // Asks the login manager on the system bus for a "block" lock on idle and sleep, waiting for
  // the bus and its answer 2 s at most; a failure tells why no lock was given (no system bus, no
  // login manager, a refusal, no answer in time).
  static Result<SleepLock> take(const std::string& who, const std::string& why);

  SleepLock(SleepLock&& other) noexcept;
  SleepLock& operator=(SleepLock&& other) noexcept;
  SleepLock(const SleepLock&) = delete;
  SleepLock& operator=(const SleepLock&) = delete;
  // Lets go of the lock.
  ~SleepLock();

 private:
  explicit SleepLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_;
};

}  // namespace kadrel
