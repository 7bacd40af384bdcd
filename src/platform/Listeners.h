#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kadrel {

// The listeners of an engine's reports, each a struct of callbacks, under the id that listen
// gave. A listener may leave (and so be destroyed) while a report runs. Loop thread only.
template <class Listener>
class Listeners {
 public:
  using Id = std::uint64_t;

  Id add(Listener listener) {
    const Id id = next_++;
    listeners_.emplace(id, std::move(listener));
    return id;
  }
  void remove(Id id) { listeners_.erase(id); }

  // Runs tell(listener) for each listener that is still there when its turn comes.
  template <class Tell>
  void each(const Tell& tell) const {
    std::vector<Id> ids;
    for (const auto& entry : listeners_) ids.push_back(entry.first);
    for (const Id id : ids) {
      const auto found = listeners_.find(id);
      if (found == listeners_.end()) continue;
      // A copy: the listener may leave, and so destroy itself, while it runs.
      const Listener listener = found->second;
      tell(listener);
    }
  }

 private:
  std::map<Id, Listener> listeners_;
  Id next_ = 1;
};

}  // namespace kadrel
