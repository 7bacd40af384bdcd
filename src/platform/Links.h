#pragma once

#include <functional>
#include <string>

#include "format/Status.h"

namespace kadrel {

// Opens an address in the system's browser, mail or messaging application.
//
// Threads: loop thread only.
class Links {
 public:
  virtual ~Links() = default;

  // Hands url to the program that opens it; a failure known at once is the result.
  virtual Status open(const std::string& url) = 0;
  // Whether a program on this computer opens addresses of scheme ("sms", without the colon).
  // done is called exactly once, on the loop thread, possibly before this returns; never once
  // the object is gone.
  virtual void hasHandler(const std::string& scheme, std::function<void(bool handled)> done) = 0;
};

}  // namespace kadrel
