#include "shell/FAQView.h"

#include "platform/Translation.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

FAQView::FAQView(AppContext& context, const ScreenData& data)
    : Screen("FaqView", data, trMark("FAQ")), context_(context) {
  Part& root = this->root();
  widgets::addBackground(root, 0, 0);
  auto scroller = std::make_unique<Scroller>("faqScroller", context.stage, 0, 0);
  scroller_ = scroller.get();
  root.add(std::move(scroller));
  auto picture = std::make_unique<Part>("faqText", PartKind::Picture);
  picture->width = kFaqWidth;
  picture->height = kFaqHeight;
  picture->looks = {Look::picture("faqText")};
  addWebsiteLink(*picture);
  scroller_->setContent(std::move(picture));
  widgets::addTitleBar(root, 0, title(), [this] { backButtonHandler(); });
}

void FAQView::addWebsiteLink(Part& picture) {
  // Over the picture's last line, "More help on the Kadrel web site.".
  Part& link = picture.add("faqWebsiteLink", PartKind::Shape);
  link.setBounds(kWebsiteLinkLeft, kWebsiteLinkTop, kWebsiteLinkWidth, kWebsiteLinkHeight);
  link.handCursor = true;
  link.looks = {Look::filled(0x00000000)};
  link.addEventListener(events::CLICK, [this](Event&) { websiteClickHandler(); });
}

void FAQView::websiteClickHandler() {
  const std::string site = context_.config.get(Config::kWebsiteUrl);
  if (const Status opened = context_.links.open(site); !opened.ok()) {
    thrownMessage::raise(opened.error(), kLinkFailureToastMs, context_.stage);
  }
}

void FAQView::layout(int width, int height) {
  Part& root = this->root();
  widgets::fitChrome(root, width, height, context_.stage);
  scroller_->y = theme::kTitleBarHeight;
  scroller_->width = width;
  scroller_->height = height - theme::kTitleBarHeight;
  Part& picture = root.get("faqText");
  const double scale = std::min(1.0, (width - 20) / kFaqWidth);
  picture.scaleX = scale;
  picture.scaleY = scale;
  picture.x = (width - kFaqWidth * scale) / 2;
  scroller_->scrollTo(scroller_->scrollOffset());
}

void FAQView::backButtonHandler() {
  context_.nav.popToFirst();
}

}  // namespace kadrel
