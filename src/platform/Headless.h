#pragma once

#include <string>

#include "platform/Device.h"
#include "platform/Links.h"

namespace kadrel {

// The running application on a machine without a display (the command-line tools): nothing to
// keep awake, no full screen, and no browser to open links in.
class HeadlessDevice : public Device {
 public:
  void setKeepAwake(bool) override {}
  void setFullScreen(bool) override {}
  bool fullScreen() const override { return false; }
  void exit(int) override {}
  std::string versionLabel() const override { return KADREL_VERSION_LABEL; }
};

class NoLinks : public Links {
 public:
  Status open(const std::string&) override {
    return Status::failure("There is no browser to open links on this machine");
  }
  void hasHandler(const std::string&, std::function<void(bool)> done) override { done(false); }
};

}  // namespace kadrel
