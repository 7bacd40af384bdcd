#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "ui/Event.h"

namespace kadrel {

using ListenerId = std::uint64_t;
using Listener = std::function<void(Event&)>;

// Listeners by event type, called in the order they were added. A listener may add or remove
// listeners, or destroy the dispatcher's owner's screen, while it runs.
class EventDispatcher {
 public:
  ListenerId addEventListener(const std::string& type, Listener listener);
  void removeEventListener(ListenerId id);
  void removeEventListeners(const std::string& type);
  bool hasEventListener(const std::string& type) const;
  // Calls this dispatcher's listeners of the event's type.
  void dispatchEvent(Event& event);

 private:
  struct Entry {
    std::string type;
    Listener listener;
  };
  std::map<ListenerId, Entry> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace kadrel
