#pragma once

#include <QRectF>
#include <QRegion>
#include <QTransform>
#include <cstdint>
#include <vector>

#include "ui/Stage.h"

namespace kadrel {

// Finds what looks different on the stage between two display frames, so that the window paints
// only then and only there. Each frame it flattens the part tree in paint order into one record
// per part: a hash of everything that shows (looks, text, bitmap, opacity, visibility, focus) and
// where the part lies on the stage. Comparing with the last frame's records gives the changed
// area; a tree of another shape (a new screen, a toast) or a new stage size changes the whole
// stage. Parts stay
// plain data: nothing has to remember to report a change.
class StageChanges {
 public:
  // The stage area, in stage coordinates, that changed since the last call; empty when nothing
  // did. The first call answers the whole stage.
  QRegion since(Stage& stage);

  // What a part itself shows, without its place on the stage: the same hash means the same
  // pixels from the same transform.
  static std::uint64_t appearanceOf(const Part& part, bool focused);
  // The appearance of a whole subtree in its own coordinates (its root's place left out).
  static std::uint64_t subtreeOf(const Part& part, const Part* focus);

 private:
  struct Record {
    const Part* part;
    std::uint64_t look;
    // Where it draws on the stage; a text without a box has no known extent.
    QRectF area;
    bool extentKnown;
    bool shadowed;
    // Keeps a shown bitmap alive for one more frame, so that a new one at the same address
    // cannot pass for it.
    BitmapPtr bitmap;
  };

  void collect(const Part& part, const QTransform& parentToStage, double parentAlpha,
               bool parentShown, bool shadowed, const Part* focus);

  std::vector<Record> records_;
  std::vector<Record> last_;
  bool first_ = true;
  QSize size_;
};

}  // namespace kadrel
