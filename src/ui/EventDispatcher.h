#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/Event.h"

namespace kadrel {

using ListenerId = std::uint64_t;
using Listener = std::function<void(Event&)>;

// Listeners by event type, called in the order they were added. A listener may add or remove
// listeners, or destroy the dispatcher's owner's screen, while it runs: a listener removed
// during a dispatch is not called by it, one added during a dispatch waits for the next, and
// once the dispatcher is gone none of its listeners is called.
class EventDispatcher {
 public:
  EventDispatcher() = default;
  ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  ListenerId addEventListener(const std::string& type, Listener listener);
  void removeEventListener(ListenerId id);
  void removeEventListeners(const std::string& type);
  bool hasEventListener(const std::string& type) const;
  // Calls this dispatcher's listeners of the event's type.
  void dispatchEvent(Event& event);

 private:
  struct Entry {
    std::string type;
    std::shared_ptr<Listener> listener;
  };
  using Entries = std::map<ListenerId, Entry>;
  // Shared with a running dispatch, which outlives the dispatcher when a listener destroys it.
  std::shared_ptr<Entries> listeners_ = std::make_shared<Entries>();
  ListenerId nextId_ = 1;
};

}  // namespace kadrel
