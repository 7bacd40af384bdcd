#pragma once

#include <QObject>
#include <QWindow>
#include <memory>
#include <optional>
#include <string>

#include "WindowWebView.h"
#include "platform/WebView.h"
#include "ui/Stage.h"

namespace kadrel {

// A browser of the web view plugin laid over a rectangle of the stage: the rectangle goes
// through the window's stage scaling (StageFit) and follows the window when it is resized.
// A failure of the browser goes to engineFailed first, then to the view's owner.
class StagedWebView : public WebView {
 public:
  StagedWebView(std::unique_ptr<WindowWebView> view, QWindow& window, const Stage& stage,
                std::function<void(const std::string& reason)> engineFailed);

  void setStageRect(const StageRect& rect) override;
  void loadUrl(const std::string& url) override;
  std::string location() const override { return location_; }

 private:
  void place();

  std::unique_ptr<WindowWebView> view_;
  QWindow& window_;
  const Stage& stage_;
  std::function<void(const std::string& reason)> engineFailed_;
  std::optional<StageRect> rect_;
  std::string location_;
  // The context of the window's size notices: going first, it ends them.
  QObject resizes_;
};

}  // namespace kadrel
