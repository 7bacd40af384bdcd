#include "ui/EventDispatcher.h"

#include <vector>

namespace kadrel {

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener) {
  const ListenerId id = nextId_++;
  listeners_.emplace(id, Entry{type, std::move(listener)});
  return id;
}

void EventDispatcher::removeEventListener(ListenerId id) {
  listeners_.erase(id);
}

void EventDispatcher::removeEventListeners(const std::string& type) {
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.type == type; });
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  for (const auto& [id, entry] : listeners_) {
    if (entry.type == type) return true;
  }
  return false;
}

void EventDispatcher::dispatchEvent(Event& event) {
  std::vector<Listener> matching;
  for (const auto& [id, entry] : listeners_) {
    if (entry.type == event.type) matching.push_back(entry.listener);
  }
  for (auto& listener : matching) listener(event);
}

}  // namespace kadrel
