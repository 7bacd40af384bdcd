#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "ui/Screen.h"
#include "ui/Stage.h"

namespace kadrel {

using ScreenFactory = std::function<std::unique_ptr<Screen>(const ScreenData&)>;

// The stack of screens. Only the top screen exists; the others are kept as (name, data) and
// built anew by their factory when they are on top again. A screen that leaves the top is
// deactivated at once and destroyed after the current event, so a handler may navigate from
// inside the screen that it belongs to.
class Navigator {
 public:
  explicit Navigator(Stage& stage);
  ~Navigator();

  void registerScreen(const std::string& name, ScreenFactory factory);
  bool knows(const std::string& name) const { return factories_.count(name) > 0; }

  void push(const std::string& name, ScreenData data = {});
  // One screen back; the bottom screen stays.
  void pop();
  // Back to the first screen.
  void popToFirst();

  Screen* activeScreen() { return active_.get(); }
  std::string activeName() const { return active_ ? active_->name() : std::string(); }
  std::size_t length() const { return stack_.size(); }
  // Names on the stack, bottom first.
  std::vector<std::string> names() const;

 private:
  struct Entry {
    std::string name;
    ScreenData data;
  };

  void leaveActive();
  void showTop();
  void buryLater(std::unique_ptr<Screen> screen);
  void takeOffStage(Screen& screen);

  Stage& stage_;
  std::map<std::string, ScreenFactory> factories_;
  std::vector<Entry> stack_;
  std::unique_ptr<Screen> active_;
  std::vector<std::unique_ptr<Screen>> leaving_;
  ListenerId resizeListener_;
  Lifetime lifetime_;
};

}  // namespace kadrel
