#include "shell/UnavailableView.h"

#include "platform/Translation.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

UnavailableView::UnavailableView(AppContext& context, const std::string& name,
                                 const ScreenData& data)
    : Screen(name, data, "Kadrel"), context_(context) {
  Part& root = this->root();
  widgets::addBackground(root, 0, 0);
  widgets::addTitleBar(root, 0, title(), [this] { context_.nav.pop(); });
  widgets::addLabel(root, "feedback", tr("This part of Kadrel is not available in this version."),
                    0, 0, 0, 40, theme::kBodySize, theme::kTextMuted, TextAlign::Center);
}

void UnavailableView::layout(int width, int height) {
  Part& root = this->root();
  widgets::fitChrome(root, width, height, context_.stage);
  Part& feedback = root.get("feedback");
  feedback.width = width;
  feedback.y = height / 2.0 - 20;
}

}  // namespace kadrel
