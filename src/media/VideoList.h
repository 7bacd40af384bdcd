#pragma once

#include "ui/AppContext.h"

namespace kadrel {

class VideoList {
 public:
  explicit VideoList(AppContext& context) : context_(context) {}

 private:
  AppContext& context_;
};

}  // namespace kadrel
