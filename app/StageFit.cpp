#include "StageFit.h"

#include <algorithm>

namespace kadrel {

StageFit::StageFit(QSizeF stage, QSizeF window, Facing facing) : stage_(stage), facing_(facing) {
  if (stage.isEmpty() || window.isEmpty()) return;
  const QSizeF area = shown();
  scale_ = std::min(window.width() / area.width(), window.height() / area.height());
  origin_ = QPointF((window.width() - area.width() * scale_) / 2,
                    (window.height() - area.height() * scale_) / 2);
}

QSizeF StageFit::shown() const {
  return facing_ == Facing::Upright ? stage_ : stage_.transposed();
}

QTransform StageFit::toWindow() const {
  QTransform transform = QTransform::fromTranslate(origin_.x(), origin_.y()).scale(scale_, scale_);
  if (facing_ == Facing::QuarterTurned) {
    // A quarter turn anticlockwise: the stage's right edge becomes the top of the area.
    transform = QTransform(0, -1, 1, 0, 0, stage_.width()) * transform;
  }
  return transform;
}

Point StageFit::toStage(QPointF windowPoint) const {
  const QPointF local = toWindow().inverted().map(windowPoint);
  return {local.x(), local.y()};
}

QRectF StageFit::stageArea() const {
  return {origin_, shown() * scale_};
}

}  // namespace kadrel
