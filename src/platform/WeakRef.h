#pragma once

#include <utility>

#include "platform/Lifetime.h"

namespace kadrel {

// A reference that reads as nothing once its target has ended: how a screen keeps an engine, an
// engine the listener it reports to, or a late callback the object it was made for. The target
// keeps a Lifetime and hands out its watch; the holder keeps a WeakRef and asks get() each time.
// Loop thread only (the target ends on the loop).
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  WeakRef(T& target, Lifetime::Watch watch) : target_(&target), watch_(std::move(watch)) {}

  // The target while it lives; nullptr once it has ended, or when the reference is empty.
  T* get() const { return target_ && watch_.alive() ? target_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  // Only when get() is not nullptr.
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  // True when this refers to target, alive or not: tells a listener that leaves from another.
  bool refersTo(const T* target) const { return target_ == target; }
  void reset() { *this = WeakRef(); }

 private:
  T* target_ = nullptr;
  Lifetime::Watch watch_;
};

// A reference to an object that tells its own lifetime through lifetime().
template <class T>
WeakRef<T> weakRef(T& target) {
  return WeakRef<T>(target, target.lifetime());
}

}  // namespace kadrel
