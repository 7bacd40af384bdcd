#include "ui/EventDispatcher.h"

#include <utility>
#include <vector>

namespace kadrel {

EventDispatcher::~EventDispatcher() {
  // A dispatch still running on these entries finds them gone and calls no more listeners.
  listeners_->clear();
}

ListenerId EventDispatcher::addEventListener(const std::string& type, Listener listener) {
  const ListenerId id = nextId_++;
  listeners_->emplace(id, Entry{type, std::make_shared<Listener>(std::move(listener))});
  return id;
}

void EventDispatcher::removeEventListener(ListenerId id) {
  listeners_->erase(id);
}

void EventDispatcher::removeEventListeners(const std::string& type) {
  std::erase_if(*listeners_, [&](const auto& entry) { return entry.second.type == type; });
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
  for (const auto& [id, entry] : *listeners_) {
    if (entry.type == type) return true;
  }
  return false;
}

void EventDispatcher::dispatchEvent(Event& event) {
  const std::shared_ptr<Entries> entries = listeners_;
  std::vector<std::pair<ListenerId, std::shared_ptr<Listener>>> matching;
  for (const auto& [id, entry] : *entries) {
    if (entry.type == event.type) matching.emplace_back(id, entry.listener);
  }
  for (auto& [id, listener] : matching) {
    // Removed by an earlier listener of this dispatch, or the dispatcher is gone.
    if (!entries->contains(id)) continue;
    (*listener)(event);
  }
}

}  // namespace kadrel
