#pragma once

#include "ui/AppContext.h"

namespace kadrel {

class Preview {
 public:
  explicit Preview(AppContext& context) : context_(context) {}

 private:
  AppContext& context_;
};

}  // namespace kadrel
