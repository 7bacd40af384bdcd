#pragma once

#include "ui/AppContext.h"
#include "ui/Screen.h"
#include "ui/Scroller.h"

namespace kadrel {

// The questions and answers, one tall picture in a vertical scroller.
class FAQView : public Screen {
 public:
  FAQView(AppContext& context, const ScreenData& data);

  static constexpr double kFaqWidth = 460;
  static constexpr double kFaqHeight = 2400;

  void layout(int width, int height) override;
  // The title bar's back button: back to the home screen.
  void backButtonHandler();

 private:
  AppContext& context_;
  Scroller* scroller_ = nullptr;
};

}  // namespace kadrel
