#pragma once

#include <QPainter>
#include <QRectF>
#include <cstdint>
#include <unordered_map>

#include "ArtworkLibrary.h"
#include "DropShadow.h"
#include "ui/Stage.h"

namespace kadrel {

// Paints the stage's part tree. Each part is drawn in its own coordinates (position, then
// rotation clockwise about its origin, then scale), with its opacity multiplied by its
// ancestors', and its children over it. A part with a shadow is drawn into a layer first so
// that the shadow follows whatever the part and its children drew; the layer and its blurred
// shadow are cached per part and reused while the subtree looks the same and sits on the same
// pixel grid, so a static shadow is blurred once rather than on every paint.
class PartPainter {
 public:
  explicit PartPainter(ArtworkLibrary& artwork) : artwork_(artwork) {}

  // Clears to the background colour and paints everything on the stage.
  void paint(QPainter& painter, Stage& stage);
  // Paints the stage into a window of that size, fitted as StageFit places it, with the
  // background colour around it.
  void paintFitted(QPainter& painter, Stage& stage, QSizeF window);
  // Where a part's own coordinates lie in its parent's: position, rotation, then scale.
  static QTransform localTransform(const Part& part);
  // Paints one subtree at the painter's current transform.
  void paintTree(QPainter& painter, const Part& part, double parentAlpha = 1);

  static constexpr double kFieldPadding = 6;

  // How a text part is drawn: the font, the text with its line breaks, the drawing flags and
  // the box in the part's coordinates. A label too long for one line is broken into lines that
  // fill its box (TextFit), so it never loses its ends.
  struct TextLayout {
    QFont font;
    QString text;
    int flags;
    QRectF area;
  };
  static TextLayout textLayout(const Part& part, double padding);

  // Shadowed layers drawn and blurred so far (the rest came from the cache).
  std::uint64_t layersRendered() const { return layersRendered_; }

 private:
  // A shadowed part's layer and shadow, with what they were drawn from.
  struct Layer {
    std::uint64_t subtree = 0;
    QTransform transform;
    QSize size;
    QImage content;
    QImage shade;
    std::uint64_t usedInPaint = 0;
  };

  void paintLayered(QPainter& painter, const Part& part, double alpha);
  void paintContent(QPainter& painter, const Part& part, double alpha);
  void paintSelf(QPainter& painter, const Part& part);
  void paintShape(QPainter& painter, const Part& part, const Look& look);
  void paintPicture(QPainter& painter, const Part& part, const Look* look);
  bool paintArtwork(QPainter& painter, const Part& part, const std::string& name);
  void paintText(QPainter& painter, const Part& part, double padding);
  void paintCaret(QPainter& painter, const Part& part);
  void paintBitmap(QPainter& painter, const Part& part);
  // Where the subtree draws, in the coordinates that the transform maps to.
  QRectF bounds(const Part& part, const QTransform& transform) const;

  ArtworkLibrary& artwork_;
  DropShadow shadow_;
  const Part* focus_ = nullptr;
  std::unordered_map<const Part*, Layer> layers_;
  std::uint64_t paintNumber_ = 0;
  std::uint64_t layersRendered_ = 0;
};

}  // namespace kadrel
