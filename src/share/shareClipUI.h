#pragma once

#include <memory>

#include "platform/WebView.h"
#include "ui/PanelHost.h"

namespace kadrel {

// The host of the share panel. It owns the web view of the authorization panel, so the view is
// disposed of with the panel's screen at the latest.
class shareClipUI : public PanelHost {
 public:
  explicit shareClipUI(std::unique_ptr<Part> panel) : PanelHost("shareClipUI", std::move(panel)) {}

  // The web view of the open authorization panel; nothing while it is closed.
  std::shared_ptr<WebView> webView;
};

}  // namespace kadrel
