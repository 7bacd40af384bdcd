/*
 * Keeps the tree that screens are made of and does the geometry on it. The children_ vector of a
 * parent owns each child, while parent_ is a plain pointer back; addAt() and remove() keep the two
 * in step. toStage(), toLocal() and shownOnStage() follow parent_ up to the topmost part, so on a
 * detached tree they stop at that tree's own root.
 */
#include "ui/Part.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kadrel {

Part::Part(std::string name, PartKind kind) : name(std::move(name)), kind(kind) {}

Part::~Part() = default;

Part& Part::add(std::unique_ptr<Part> child) {
  return addAt(children_.size(), std::move(child));
}

Part& Part::add(std::string childName, PartKind childKind) {
  return add(std::make_unique<Part>(std::move(childName), childKind));
}

Part& Part::addAt(std::size_t index, std::unique_ptr<Part> child) {
  if (child->parent_) child = child->parent_->remove(*child);
  child->parent_ = this;
  // An index past the end appends: with 2 children, 9 becomes 2.
  index = std::min(index, children_.size());
  auto it =
      children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  return **it;
}

// Searches the direct children only and returns null for any other part. The caller owns the
// result, and dropping it destroys the part.
std::unique_ptr<Part> Part::remove(Part& child) {
  const auto it = std::find_if(children_.begin(), children_.end(),
                               [&](const auto& candidate) { return candidate.get() == &child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Part> removed = std::move(*it);
  children_.erase(it);
  removed->parent_ = nullptr;
  return removed;
}

void Part::removeChildren() {
  children_.clear();
}

Part* Part::find(const std::string& wanted) {
  if (name == wanted) return this;
  for (const auto& child : children_) {
    if (Part* found = child->find(wanted)) return found;
  }
  return nullptr;
}

const Part* Part::find(const std::string& wanted) const {
  return const_cast<Part*>(this)->find(wanted);
}

Part& Part::get(const std::string& wanted) {
  Part* found = find(wanted);
  if (!found) throw std::logic_error("No part named " + wanted + " in " + name);
  return *found;
}

const Look* Part::currentLook() const {
  if (looks.empty()) return nullptr;
  // With a single look, a hovered part wants 2, is clamped to 1 and gets looks[0]; a look of 0
  // also ends at looks[0].
  const int wanted = hovered && highlightOnHover ? 2 : look;
  const auto index =
      static_cast<std::size_t>(std::clamp(wanted, 1, static_cast<int>(looks.size())));
  return &looks[index - 1];
}

bool Part::shownOnStage() const {
  for (const Part* part = this; part; part = part->parent_) {
    if (!part->visible) return false;
  }
  return true;
}

namespace {

// Maps a point from a part's own coordinates to its parent's: scale, rotate, then translate.
Point toParent(const Part& part, Point p) {
  // In a part at (5, 5) with scale 2 and rotation 90, the point (10, 0) becomes (20, 0), then (0,
  // 20), then (5, 25).
  p.x *= part.scaleX;
  p.y *= part.scaleY;
  if (part.rotation != 0) {
    const double radians = part.rotation * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    p = {p.x * c - p.y * s, p.x * s + p.y * c};
  }
  return {p.x + part.x, p.y + part.y};
}

// Undoes toParent() step by step in reverse order. A scale of 0 has no inverse, so that coordinate
// becomes 0 instead of being divided by zero.
Point fromParent(const Part& part, Point p) {
  p = {p.x - part.x, p.y - part.y};
  if (part.rotation != 0) {
    const double radians = -part.rotation * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    p = {p.x * c - p.y * s, p.x * s + p.y * c};
  }
  return {part.scaleX != 0 ? p.x / part.scaleX : 0, part.scaleY != 0 ? p.y / part.scaleY : 0};
}

}  // namespace

Point Part::toStage(Point local) const {
  for (const Part* part = this; part; part = part->parent_) local = toParent(*part, local);
  return local;
}

// The chain is collected upwards but applied from the top down, because each step needs the point
// in the coordinates of that part's parent.
Point Part::toLocal(Point stagePoint) const {
  std::vector<const Part*> chain;
  for (const Part* part = this; part; part = part->parent_) chain.push_back(part);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    stagePoint = fromParent(**it, stagePoint);
  return stagePoint;
}

Point Part::stageCentre() const {
  return toStage({width / 2, height / 2});
}

// Leaves visible alone, so shownOnStage() answers the same before and after.
void Part::setShown(bool shown) {
  alpha = shown ? 1 : 0;
  touchable = shown;
  childrenTouchable = shown;
}

}  // namespace kadrel
