#pragma once

#include <string>
#include <vector>

#include "platform/Links.h"

namespace kadrel {

class FakeLinks : public Links {
 public:
  Status open(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  std::vector<std::string> opened;
};

}  // namespace kadrel
