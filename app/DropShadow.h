#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

namespace kadrel {

// The drop shadow of the screens and the toast: the outline of what was drawn, blurred,
// tinted and offset by a distance along an angle measured clockwise from the x axis.
struct DropShadow {
  double distance = 3;
  double angleDegrees = 30;
  QColor colour = Qt::black;
  double opacity = 0.5;
  // Width of the blur box in pixels, as in a blur of 10 x 10.
  int blur = 10;

  QPointF offset() const;
  // Room needed around a layer so that the blur is not cut.
  int margin() const { return blur + static_cast<int>(distance) + 2; }
  // The shadow of a premultiplied layer, the same size as the layer, not yet offset.
  QImage of(const QImage& layer) const;
};

}  // namespace kadrel
