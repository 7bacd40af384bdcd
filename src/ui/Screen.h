#pragma once

#include <memory>
#include <string>

#include "ui/Part.h"
#include "ui/ScreenData.h"

namespace kadrel {

// A screen of the navigator: a named tree of parts built from its data record. A screen is
// made when it becomes the top of the stack and destroyed when it is covered or popped, so it
// rebuilds its content from controllers and stores every time it is shown.
class Screen {
 public:
  Screen(std::string name, ScreenData data, std::string title = {});
  virtual ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  const std::string& name() const { return name_; }
  const std::string& title() const { return title_; }
  const ScreenData& data() const { return data_; }
  Part& root() { return *root_; }
  Part* find(const std::string& partName) { return root_->find(partName); }

  // Became the active screen; the stage has its size already.
  virtual void activate() {}
  // Stops being the active screen (covered or popped); it is destroyed soon after.
  virtual void deactivate() {}
  // The display changed size while the screen is active (and once after activate()).
  virtual void layout(int width, int height) {}
  // The back key, before any navigation: a screen that handles it itself (closing an overlay)
  // returns true, and the navigation does not happen.
  virtual bool backKeyHandled() { return false; }

 protected:
  ScreenData data_;

 private:
  friend class Navigator;

  std::string name_;
  std::string title_;
  // The root is owned here while the screen is off the stage, by the stage while on it.
  std::unique_ptr<Part> ownedRoot_;
  Part* root_;
};

}  // namespace kadrel
