#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// Where the stage sits in a window of any shape: scaled to fit, its aspect kept, centred. The
// same transform places the paint and takes pointer positions back to the stage. A stage whose
// screen is turned for a phone held sideways is shown turned back a quarter turn, in a
// landscape area, so that its screen reads upright.
class StageFit {
 public:
  StageFit(QSizeF stage, QSizeF window, Facing facing = Facing::Upright);

  QTransform toWindow() const;
  Point toStage(QPointF windowPoint) const;
  // The area that shows the stage, in window coordinates.
  QRectF stageArea() const;
  double scale() const { return scale_; }

 private:
  // The stage as the user sees it: its own size, or its sides swapped when turned.
  QSizeF shown() const;

  QSizeF stage_;
  Facing facing_;
  double scale_ = 1;
  QPointF origin_;
};

}  // namespace kadrel
