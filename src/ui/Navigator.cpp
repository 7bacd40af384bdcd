/*
 * Changes screens in a fixed order: leaveActive() takes the old screen down, the stack changes,
 * and showTop() builds the entry that is then last. active_ is null between those two calls, so
 * code that can run there has to test it. takeOffStage() gives the root back from the stage to its
 * screen, so the parts die with the screen.
 */
#include "ui/Navigator.h"

#include <stdexcept>

namespace kadrel {

Navigator::Navigator(Stage& stage) : stage_(stage) {
  resizeListener_ = stage_.addEventListener(events::RESIZE, [this](Event&) {
    if (active_) active_->layout(stage_.width(), stage_.height());
  });
}

Navigator::~Navigator() {
  stage_.removeEventListener(resizeListener_);
  if (active_) takeOffStage(*active_);
}

void Navigator::takeOffStage(Screen& screen) {
  stage_.forget(screen.root());
  // Skipped when the screen already holds its root: remove() would return null for it, and the
  // assignment would destroy the root.
  if (!screen.ownedRoot_) screen.ownedRoot_ = stage_.screenLayer().remove(screen.root());
}

void Navigator::registerScreen(const std::string& name, ScreenFactory factory) {
  factories_[name] = std::move(factory);
}

void Navigator::push(const std::string& name, ScreenData data) {
  // Checked before anything changes, so this throw leaves the current screen and the stack as they
  // were.
  if (!knows(name)) throw std::logic_error("No screen registered as " + name);
  leaveActive();
  stack_.push_back({name, std::move(data)});
  showTop();
}

void Navigator::pop() {
  if (stack_.size() <= 1) return;
  leaveActive();
  stack_.pop_back();
  showTop();
}

void Navigator::popToFirst() {
  if (stack_.size() <= 1) return;
  leaveActive();
  stack_.resize(1);
  showTop();
}

std::vector<std::string> Navigator::names() const {
  std::vector<std::string> result;
  for (const auto& entry : stack_) result.push_back(entry.name);
  return result;
}

void Navigator::leaveActive() {
  if (!active_) return;
  std::unique_ptr<Screen> screen = std::move(active_);
  screen->deactivate();
  buryLater(std::move(screen));
}

void Navigator::buryLater(std::unique_ptr<Screen> screen) {
  takeOffStage(*screen);
  leaving_.push_back(std::move(screen));
  stage_.loop().post(lifetime_.guard([this] { leaving_.clear(); }));
}

void Navigator::showTop() {
  const Entry& top = stack_.back();
  active_ = factories_.at(top.name)(top.data);
  stage_.screenLayer().add(std::move(active_->ownedRoot_));
  active_->activate();
  // activate() may itself navigate, so active_ is read afresh, and top is not used again because
  // its entry may have moved or gone.
  if (active_) active_->layout(stage_.width(), stage_.height());
}

}  // namespace kadrel
