#pragma once

#include <functional>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// A vertical scroller: a clipped viewport whose one content part is dragged or wheeled up and
// down, kept within its bounds.
class Scroller : public Part {
 public:
  Scroller(std::string name, Stage& stage, double width, double height);
  ~Scroller() override;

  // The scrolled part; the scroller takes ownership.
  Part& setContent(std::unique_ptr<Part> content);
  // Scrolls so that the content's top is offset pixels above the viewport's top.
  void scrollTo(double offset);
  double scrollOffset() const { return content_ ? -content_->y : 0; }
  double maxScroll() const;

  // Off: neither a drag nor the wheel moves the content; only scrollTo does.
  bool scrollingEnabled = true;
  // Called after every change of the offset, so that a list can bind the rows it now shows.
  std::function<void()> onScroll;

 private:
  Stage& stage_;
  Part* content_ = nullptr;
  ListenerId moveListener_ = 0;
  ListenerId upListener_ = 0;
  bool dragging_ = false;
  double dragStartY_ = 0;
  double offsetAtDragStart_ = 0;
};

}  // namespace kadrel
