#pragma once

#include <string>

#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

// Stands in for a screen that this build does not have: says so and leads back.
class UnavailableView : public Screen {
 public:
  UnavailableView(AppContext& context, const std::string& name, const ScreenData& data);
  void layout(int width, int height) override;

 private:
  AppContext& context_;
};

}  // namespace kadrel
