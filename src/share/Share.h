#pragma once

#include "ui/AppContext.h"

namespace kadrel {

// Social posting. (Filled in by the sharing work.)
class Share {
 public:
  explicit Share(AppContext& context) : context_(context) {}

  // Prepares the posting objects; nothing to prepare until sharing exists.
  void initSharing() {}

 private:
  AppContext& context_;
};

}  // namespace kadrel
