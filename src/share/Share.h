#pragma once

#include "ui/AppContext.h"

namespace kadrel {

// Social posting: the controller that the share screen and Main reach.
class Share {
 public:
  explicit Share(AppContext& context) : context_(context) {}

  // Prepares the posting objects; this build posts nowhere, so there is nothing to prepare.
  void initSharing() {}

 private:
  AppContext& context_;
};

}  // namespace kadrel
