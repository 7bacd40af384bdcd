#include "StageChanges.h"

#include <algorithm>

#include "DropShadow.h"
#include "PartPainter.h"

namespace kadrel {

namespace {

// Mixes values into a running hash (64-bit FNV-1a over each value's bytes).
class Hash {
 public:
  template <typename T>
  Hash& operator<<(const T& value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) mix(bytes[i]);
    return *this;
  }
  Hash& operator<<(const std::string& text) {
    *this << text.size();
    for (const char c : text) mix(static_cast<unsigned char>(c));
    return *this;
  }
  std::uint64_t value() const { return value_; }

 private:
  void mix(unsigned char byte) {
    value_ ^= byte;
    value_ *= 1099511628211ULL;
  }
  std::uint64_t value_ = 14695981039346656037ULL;
};

Hash& operator<<(Hash& hash, const std::optional<std::uint32_t>& colour) {
  return hash << colour.has_value() << colour.value_or(0);
}

// A text without a box draws as far as its text goes.
bool knownExtent(const Part& part) {
  const bool text = part.kind == PartKind::Text || part.kind == PartKind::TextField;
  return !text || part.text.empty() || (part.width > 0 && part.height > 0);
}

}  // namespace

std::uint64_t StageChanges::appearanceOf(const Part& part, bool focused) {
  Hash hash;
  hash << part.kind << part.width << part.height << part.cornerRadius << part.shadow
       << part.clipChildren << part.smoothing << focused;
  if (const Look* look = part.currentLook()) {
    hash << look->fill << look->fill2 << look->stroke << look->strokeWidth << look->artwork
         << look->textColor;
  }
  hash << part.text << part.textColor << part.fontSize << part.bold << part.fontFamily << part.align
       << part.wrap << part.bitmap.get();
  return hash.value();
}

std::uint64_t StageChanges::subtreeOf(const Part& part, const Part* focus) {
  Hash hash;
  hash << appearanceOf(part, &part == focus);
  for (const auto& child : part.children()) {
    hash << child->visible << child->alpha << child->x << child->y << child->rotation
         << child->scaleX << child->scaleY << subtreeOf(*child, focus);
  }
  return hash.value();
}

void StageChanges::collect(const Part& part, const QTransform& parentToStage, double parentAlpha,
                           bool parentShown, bool shadowed, const Part* focus) {
  const double alpha = parentAlpha * part.alpha;
  const bool shown =
      parentShown && part.visible && alpha > 0 && part.scaleX != 0 && part.scaleY != 0;
  const QTransform toStage = PartPainter::localTransform(part) * parentToStage;
  shadowed = shadowed || part.shadow;
  Record record{&part, 0, {}, true, shadowed, nullptr};
  if (shown) {
    // What is not shown looks the same whatever it holds.
    record.look = (Hash() << appearanceOf(part, &part == focus) << alpha).value();
    record.area = toStage.mapRect(QRectF(0, 0, part.width, part.height));
    record.extentKnown = knownExtent(part);
    record.bitmap = part.bitmap;
  }
  records_.push_back(std::move(record));
  for (const auto& child : part.children()) {
    collect(*child, toStage, alpha, shown, shadowed, focus);
  }
}

QRegion StageChanges::since(Stage& stage) {
  records_.clear();
  collect(stage.root(), QTransform(), 1, true, false, stage.focus());
  const QRect whole(0, 0, stage.width(), stage.height());
  QRegion changed;
  const bool sameShape =
      !first_ && whole.size() == size_ && records_.size() == last_.size() &&
      std::equal(records_.begin(), records_.end(), last_.begin(),
                 [](const Record& a, const Record& b) { return a.part == b.part; });
  if (!sameShape) {
    changed = whole;
  } else {
    const DropShadow shadow;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      const Record& now = records_[i];
      const Record& before = last_[i];
      if (now.look == before.look && now.area == before.area) continue;
      const bool hidden = now.look == 0 && before.look == 0;
      if (hidden) continue;
      if (!now.extentKnown || !before.extentKnown) {
        changed = whole;
        break;
      }
      // Room for antialiased edges and strokes, and for a drop shadow.
      const int margin =
          2 + (now.shadowed || before.shadowed ? shadow.margin() + static_cast<int>(shadow.distance)
                                               : 0);
      for (const QRectF& area : {now.area, before.area}) {
        if (area.isEmpty()) continue;
        changed += area.toAlignedRect().adjusted(-margin, -margin, margin, margin);
      }
    }
  }
  first_ = false;
  size_ = whole.size();
  last_.swap(records_);
  return changed.intersected(whole);
}

}  // namespace kadrel
