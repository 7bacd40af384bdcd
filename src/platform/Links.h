#pragma once

#include <string>

#include "platform/Status.h"

namespace kadrel {

// Opens an address in the system's browser, mail or messaging application.
class Links {
 public:
  virtual ~Links() = default;
  virtual Status open(const std::string& url) = 0;
};

}  // namespace kadrel
