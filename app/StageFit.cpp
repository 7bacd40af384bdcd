#include "StageFit.h"

#include <algorithm>

namespace kadrel {

StageFit::StageFit(QSizeF stage, QSizeF window) : stage_(stage) {
  if (stage.isEmpty() || window.isEmpty()) return;
  scale_ = std::min(window.width() / stage.width(), window.height() / stage.height());
  origin_ = QPointF((window.width() - stage.width() * scale_) / 2,
                    (window.height() - stage.height() * scale_) / 2);
}

QTransform StageFit::toWindow() const {
  return QTransform::fromTranslate(origin_.x(), origin_.y()).scale(scale_, scale_);
}

Point StageFit::toStage(QPointF windowPoint) const {
  const QPointF local = (windowPoint - origin_) / scale_;
  return {local.x(), local.y()};
}

QRectF StageFit::stageArea() const {
  return {origin_, stage_ * scale_};
}

}  // namespace kadrel
