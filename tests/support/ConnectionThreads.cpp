#include "support/ConnectionThreads.h"

#include <sys/socket.h>
#include <unistd.h>

namespace kadrel {

void ConnectionThreads::acceptLoop(int listener, const std::atomic<bool>& stopping,
                                   const std::function<void(int)>& serve) {
  for (;;) {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    std::lock_guard lock(mutex_);
    if (stopping) {
      ::close(connection);
      return;
    }
    connections_.push_back(connection);
    threads_.emplace_back([serve, connection] { serve(connection); });
  }
}

void ConnectionThreads::closeAll() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    // Shutting a socket down wakes the thread blocked on it.
    for (const int connection : connections_) ::shutdown(connection, SHUT_RDWR);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
  std::lock_guard lock(mutex_);
  for (const int connection : connections_) ::close(connection);
  connections_.clear();
}

}  // namespace kadrel
