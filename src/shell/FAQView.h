#pragma once

#include "ui/AppContext.h"
#include "ui/Screen.h"
#include "ui/Scroller.h"

namespace kadrel {

// The questions and answers, one tall picture in a vertical scroller; its last line links to
// the maker's web site.
class FAQView : public Screen {
 public:
  FAQView(AppContext& context, const ScreenData& data);

  static constexpr double kFaqWidth = 460;
  static constexpr double kFaqHeight = 2400;

  void layout(int width, int height) override;
  // The title bar's back button: back to the home screen.
  void backButtonHandler();
  // The picture's last line: opens the maker's web site in the browser.
  void websiteClickHandler();

  // Where the web site line lies in the picture.
  static constexpr double kWebsiteLinkLeft = 80;
  static constexpr double kWebsiteLinkTop = 2374;
  static constexpr double kWebsiteLinkWidth = 300;
  static constexpr double kWebsiteLinkHeight = 26;
  static constexpr double kLinkFailureToastMs = 4000;

 private:
  void addWebsiteLink(Part& picture);

  AppContext& context_;
  Scroller* scroller_ = nullptr;
};

}  // namespace kadrel
