// The entry point of the web view plugin, the only symbol it exports (WebViewPlugin.map).
#include "WindowWebView.h"
#include "webengine/WebEngineWindowView.h"

extern "C" kadrel::WindowWebView* kadrel_make_web_view(QWindow* parent, std::string* problem) {
  return kadrel::WebEngineWindowView::make(parent, problem);
}
