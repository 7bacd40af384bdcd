#pragma once

#include <functional>
#include <thread>

namespace kadrel {

// The listening thread of a local test server. A server told to stop before it began to listen
// never hears it and listens for ever, so every stop first waits until the server listens.
class ServingThread {
 public:
  ServingThread(std::function<void()> serve, std::function<bool()> listening,
                std::function<void()> stop)
      : listening_(std::move(listening)), stop_(std::move(stop)), thread_(std::move(serve)) {}
  ~ServingThread() {
    stop();
    thread_.join();
  }
  ServingThread(const ServingThread&) = delete;
  ServingThread& operator=(const ServingThread&) = delete;

  // Any thread; more than once is fine.
  void stop() {
    while (!listening_()) std::this_thread::yield();
    stop_();
  }

 private:
  std::function<bool()> listening_;
  std::function<void()> stop_;
  std::thread thread_;
};

}  // namespace kadrel
