#pragma once

#include <memory>
#include <utility>

namespace kadrel {

// Lets work that finishes later find out whether its owner still lives. The owner keeps a
// Lifetime as a member (declared last, so it ends first); guard(fn) wraps a callback so that it
// does nothing once the owner is gone. A copied owner is a new owner with a lifetime of its own.
// Destruction and end() happen on the loop thread; a watch may be read on any thread.
class Lifetime {
 public:
  // What a late callback holds: it tells whether the owner still lives.
  class Watch {
   public:
    Watch() = default;
    bool alive() const { return !token_.expired(); }

   private:
    friend class Lifetime;
    explicit Watch(std::weak_ptr<char> token) : token_(std::move(token)) {}
    std::weak_ptr<char> token_;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) {}
  Lifetime& operator=(const Lifetime&) { return *this; }

  Watch watch() const { return Watch(token_); }
  // Ends the lifetime before the owner is gone, for an owner that must first join a worker
  // that checks its watch: from now on every watch reads not alive.
  void end() { token_.reset(); }

  // fn(args...) when the owner still lives, nothing otherwise.
  template <class Fn>
  auto guard(Fn fn) const {
    return [watch = watch(), fn = std::move(fn)](auto&&... args) mutable {
      if (watch.alive()) fn(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<char> token_ = std::make_shared<char>();
};

}  // namespace kadrel
