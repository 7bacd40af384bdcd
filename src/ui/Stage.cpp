#include "ui/Stage.h"

#include <vector>

namespace kadrel {

Stage::Stage(EventLoop& loop, int width, int height) : loop_(loop), width_(width), height_(height) {
  screenLayer_ = &root_.add("screens");
  overlayLayer_ = &root_.add("overlays");
}

void Stage::resize(int width, int height) {
  width_ = width;
  height_ = height;
  Event event(events::RESIZE);
  dispatchEvent(event);
}

void Stage::setFacing(Facing facing) {
  if (facing == facing_) return;
  facing_ = facing;
  Event event(events::FACING_CHANGE);
  dispatchEvent(event);
}

namespace {

bool inside(const Part& part, Point stagePoint) {
  const Point local = part.toLocal(stagePoint);
  return local.x >= 0 && local.y >= 0 && local.x < part.width && local.y < part.height;
}

}  // namespace

Part* Stage::hitTestIn(Part& part, Point stagePoint) {
  if (!part.visible) return nullptr;
  // What a viewport cuts off is not on screen, so it takes no touch.
  if (part.clipChildren && !inside(part, stagePoint)) return nullptr;
  if (part.childrenTouchable) {
    const auto& children = part.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (Part* hit = hitTestIn(**it, stagePoint)) return hit;
    }
  }
  if (!part.touchable || part.kind == PartKind::Group) return nullptr;
  return inside(part, stagePoint) ? &part : nullptr;
}

Part* Stage::hitTest(Point stagePoint) {
  return hitTestIn(root_, stagePoint);
}

void Stage::dispatch(Part* target, Event& event) {
  event.target = target;
  if (target) {
    // Collect the chain first: a listener may destroy parts further up.
    std::vector<Part*> chain;
    for (Part* part = target; part; part = event.bubbles ? part->parent() : nullptr) {
      chain.push_back(part);
    }
    for (Part* part : chain) {
      event.currentTarget = part;
      part->dispatchEvent(event);
      if (event.propagationStopped) break;
    }
  }
}

void Stage::setHovered(Part* part) {
  if (part == hovered_) return;
  for (Part* p = hovered_; p; p = p->parent()) p->hovered = false;
  if (hovered_) {
    Event out(events::MOUSE_OUT, true);
    dispatch(hovered_, out);
  }
  hovered_ = part;
  for (Part* p = hovered_; p; p = p->parent()) p->hovered = true;
  if (hovered_) {
    Event over(events::MOUSE_OVER, true);
    dispatch(hovered_, over);
  }
}

namespace {

Event pointerEvent(const char* type, Point stagePoint, bool bubbles) {
  Event event(type, bubbles);
  event.stageX = stagePoint.x;
  event.stageY = stagePoint.y;
  return event;
}

}  // namespace

// Sends a pointer event to the part under the pointer (bubbling), then to the stage's own
// listeners.
void Stage::sendPointer(const char* type, Part* target, Point stagePoint) {
  if (target) {
    Event onPart = pointerEvent(type, stagePoint, true);
    dispatch(target, onPart);
  }
  Event onStage = pointerEvent(type, stagePoint, false);
  dispatchEvent(onStage);
}

void Stage::pointerDown(Point stagePoint) {
  Part* target = hitTest(stagePoint);
  setHovered(target);
  pressed_ = target;
  setFocus(target && target->kind == PartKind::TextField ? target : nullptr);
  sendPointer(events::MOUSE_DOWN, target, stagePoint);
}

void Stage::pointerMove(Point stagePoint) {
  setHovered(hitTest(stagePoint));
  sendPointer(events::MOUSE_MOVE, nullptr, stagePoint);
}

void Stage::pointerUp(Point stagePoint) {
  Part* pressed = pressed_;
  pressed_ = nullptr;
  Part* target = hitTest(stagePoint);
  sendPointer(events::MOUSE_UP, target, stagePoint);
  // The release may have changed the screen: only click a part that still stands there.
  if (target && target == pressed && hitTest(stagePoint) == target) {
    Event click = pointerEvent(events::CLICK, stagePoint, true);
    dispatch(target, click);
  }
}

void Stage::wheel(Point stagePoint, double distance) {
  Part* target = hitTest(stagePoint);
  if (!target) return;
  Event event = pointerEvent(events::MOUSE_WHEEL, stagePoint, true);
  event.wheelDistance = distance;
  dispatch(target, event);
}

void Stage::setFocus(Part* part) {
  if (part == focus_) return;
  Part* old = focus_;
  focus_ = part;
  if (old) {
    Event out(events::FOCUS_OUT);
    dispatch(old, out);
  }
  if (focus_ && focus_ == part) {
    Event in(events::FOCUS_IN);
    dispatch(part, in);
  }
}

void Stage::typeText(const std::string& text) {
  if (!focus_ || focus_->kind != PartKind::TextField) return;
  bool changed = false;
  for (const char c : text) {
    if (!focus_->restrict.empty() && focus_->restrict.find(c) == std::string::npos) continue;
    if (focus_->maxChars > 0 && static_cast<int>(focus_->text.size()) >= focus_->maxChars) break;
    focus_->text += c;
    changed = true;
  }
  if (changed) {
    Event change(events::CHANGE, true);
    dispatch(focus_, change);
  }
}

void Stage::keyDown(int keyCode, KeyRepeat repeat) {
  Event key(events::KEY_DOWN, true);
  key.keyCode = keyCode;
  key.keyRepeat = repeat;
  if (!focus_) {
    dispatchEvent(key);
    return;
  }
  Part* field = focus_;
  if (field->kind == PartKind::TextField) {
    if (keyCode == KEY_SPACE) typeText(" ");
    if (keyCode == KEY_BACKSPACE && !field->text.empty()) {
      field->text.pop_back();
      Event change(events::CHANGE, true);
      dispatch(field, change);
    }
    if (focus_ != field) return;
  }
  dispatch(field, key);
}

namespace {

bool contains(const Part& subtree, const Part* part) {
  for (const Part* p = part; p; p = p->parent()) {
    if (p == &subtree) return true;
  }
  return false;
}

}  // namespace

void Stage::forget(const Part& subtree) {
  if (contains(subtree, pressed_)) pressed_ = nullptr;
  if (contains(subtree, hovered_)) hovered_ = nullptr;
  if (contains(subtree, focus_)) focus_ = nullptr;
}

void Stage::detach(const void* object) {
  std::erase_if(attached_, [object](const auto& held) { return held.get() == object; });
}

Point Stage::measureText(const std::string& text, double fontSize, const std::string& fontFamily,
                         bool bold) const {
  if (measure_) return measure_(text, fontSize, fontFamily, bold);
  // Without a front end: an average glyph width, enough for layout in tests.
  return {0.55 * fontSize * static_cast<double>(text.size()), fontSize * 1.25};
}

}  // namespace kadrel
