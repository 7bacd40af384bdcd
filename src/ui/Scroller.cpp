#include "ui/Scroller.h"

#include <algorithm>

namespace kadrel {

Scroller::Scroller(std::string name, Stage& stage, double viewWidth, double viewHeight)
    : Part(std::move(name), PartKind::Shape), stage_(stage) {
  width = viewWidth;
  height = viewHeight;
  clipChildren = true;
  addEventListener(events::MOUSE_DOWN, [this](Event& event) {
    if (!scrollingEnabled) return;
    dragging_ = true;
    dragStartY_ = event.stageY;
    offsetAtDragStart_ = scrollOffset();
  });
  moveListener_ = stage_.addEventListener(events::MOUSE_MOVE, [this](Event& event) {
    if (dragging_ && scrollingEnabled) scrollTo(offsetAtDragStart_ - (event.stageY - dragStartY_));
  });
  upListener_ = stage_.addEventListener(events::MOUSE_UP, [this](Event&) { dragging_ = false; });
  addEventListener(events::MOUSE_WHEEL, [this](Event& event) {
    if (scrollingEnabled) scrollTo(scrollOffset() + event.wheelDistance);
    // A scroller inside another takes the turn alone, also while it is held still.
    event.stopPropagation();
  });
}

Scroller::~Scroller() {
  stage_.removeEventListener(moveListener_);
  stage_.removeEventListener(upListener_);
}

Part& Scroller::setContent(std::unique_ptr<Part> content) {
  removeChildren();
  content_ = &add(std::move(content));
  content_->touchable = false;
  scrollTo(0);
  return *content_;
}

double Scroller::maxScroll() const {
  return content_ ? std::max(0.0, content_->height * content_->scaleY - height) : 0;
}

void Scroller::scrollTo(double offset) {
  if (!content_) return;
  const double y = -std::clamp(offset, 0.0, maxScroll());
  if (y == content_->y) return;
  content_->y = y;
  if (onScroll) onScroll();
}

}  // namespace kadrel
