#include "StagedWebView.h"

#include "StageFit.h"

namespace kadrel {

StagedWebView::StagedWebView(std::unique_ptr<WindowWebView> view, QWindow& window,
                             const Stage& stage,
                             std::function<void(const std::string& reason)> engineFailed)
    : view_(std::move(view)),
      window_(window),
      stage_(stage),
      engineFailed_(std::move(engineFailed)) {
  view_->onUrlChange = [this](const QUrl& address) {
    location_ = address.toString().toStdString();
    if (auto notify = onAddressChange) notify(location_);
  };
  view_->onFailure = [this](const std::string& reason) {
    engineFailed_(reason);
    if (auto notify = onFailure) notify(reason);
  };
  QObject::connect(&window_, &QWindow::widthChanged, &resizes_, [this] { place(); });
  QObject::connect(&window_, &QWindow::heightChanged, &resizes_, [this] { place(); });
}

void StagedWebView::setStageRect(const StageRect& rect) {
  rect_ = rect;
  place();
}

void StagedWebView::loadUrl(const std::string& url) {
  view_->load(QUrl(QString::fromStdString(url)));
}

void StagedWebView::place() {
  if (!rect_) return;
  const StageFit fit(QSizeF(stage_.width(), stage_.height()), window_.size());
  const QRectF onStage(rect_->x, rect_->y, rect_->width, rect_->height);
  view_->setGeometry(fit.toWindow().mapRect(onStage).toAlignedRect());
}

}  // namespace kadrel
