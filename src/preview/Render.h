#pragma once

#include "capture/Capture.h"
#include "preview/Preview.h"
#include "ui/AppContext.h"

namespace kadrel {

class Render {
 public:
  Render(AppContext& context, Preview& preview, Capture& capture)
      : context_(context), preview_(preview), capture_(capture) {}

 private:
  AppContext& context_;
  Preview& preview_;
  Capture& capture_;
};

}  // namespace kadrel
