#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"

namespace kadrel {

// Files whose writes and deletes of the paths under one root (the root included) wait while the
// test holds them, at most 10 s, and then fail with the given reason when one is set. Each such
// call names the thread it ran on, so a test sees whether the loop thread did the disk work.
// Base: the files that do the work (another test double's listing, say).
template <class Base = Files>
class HeldFiles : public Base {
 public:
  // Until then no call is held.
  void holdUnder(fs::path root) {
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
  }

  Status write(const fs::path& path, std::string_view bytes) override {
    if (!under(path)) return Base::write(path, bytes);
    if (Status failed = pass("Cannot save " + path.string()); !failed) return failed;
    return Base::write(path, bytes);
  }
  Status remove(const fs::path& path) override {
    if (!under(path)) return Base::remove(path);
    if (Status failed = pass("Cannot delete " + path.string()); !failed) return failed;
    return Base::remove(path);
  }

  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }
  // The reason the held calls fail with; empty: they do what they were asked.
  void failWith(std::string reason) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(reason);
  }
  // Runs on the thread of each held call as it arrives, before it waits.
  void onArrival(std::function<void()> arrived) {
    std::lock_guard lock(mutex_);
    arrived_ = std::move(arrived);
  }
  // The threads that the held calls ran on, in order.
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  bool under(const fs::path& path) {
    std::lock_guard lock(mutex_);
    if (root_.empty()) return false;
    const auto relative = path.lexically_relative(root_);
    return !relative.empty() && *relative.begin() != "..";
  }
  Status pass(const std::string& what) {
    std::unique_lock lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
    if (arrived_) arrived_();
    released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
    if (failure_.empty()) return {};
    return Status::failure(what + ": " + failure_);
  }

  fs::path root_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_ = false;
  std::string failure_;
  std::function<void()> arrived_;
  std::vector<std::thread::id> threads_;
};

}  // namespace kadrel
