#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include "ui/Part.h"

namespace kadrel {

// Where the stage sits in a window of any shape: scaled to fit, its aspect kept, centred. The
// same transform places the paint and takes pointer positions back to the stage.
class StageFit {
 public:
  StageFit(QSizeF stage, QSizeF window);

  QTransform toWindow() const;
  Point toStage(QPointF windowPoint) const;
  // The stage's rectangle in window coordinates.
  QRectF stageArea() const;
  double scale() const { return scale_; }

 private:
  QSizeF stage_;
  double scale_ = 1;
  QPointF origin_;
};

}  // namespace kadrel
