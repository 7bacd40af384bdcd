#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Links.h"

namespace kadrel {

// Opens nothing: it records every address, and answers at once that a scheme has a handler
// unless the test named it among the unhandled.
class FakeLinks : public Links {
 public:
  Status open(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  void hasHandler(const std::string& scheme, std::function<void(bool)> done) override {
    asked.push_back(scheme);
    done(std::find(unhandled.begin(), unhandled.end(), scheme) == unhandled.end());
  }

  std::vector<std::string> opened;
  std::vector<std::string> asked;
  std::vector<std::string> unhandled;
};

}  // namespace kadrel
