#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kadrel {

// The connections a small test server took, each served on a thread of its own.
class ConnectionThreads {
 public:
  // Accepts on listener until it is shut down: serve(connection) runs on a new thread for each,
  // unless stopping is set by then.
  void acceptLoop(int listener, const std::atomic<bool>& stopping,
                  const std::function<void(int)>& serve);
  // Wakes every connection, joins the threads that serve them and closes them.
  void closeAll();

 private:
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> threads_;
};

}  // namespace kadrel
