#pragma once

#include "platform/Links.h"

namespace kadrel {

// Hands the address to xdg-open as one argument: never through a shell, so nothing in the
// address can run as a command.
class XdgLinks : public Links {
 public:
  Status open(const std::string& url) override;
};

}  // namespace kadrel
