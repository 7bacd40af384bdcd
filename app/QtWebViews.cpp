#include "QtWebViews.h"

#include <iostream>

#include "StagedWebView.h"
#include "WindowWebView.h"

namespace kadrel {

QtWebViews::QtWebViews(QWindow& window, const Stage& stage,
                       std::vector<std::filesystem::path> pluginFolders, QString platform)
    : window_(window),
      stage_(stage),
      pluginFolders_(std::move(pluginFolders)),
      platform_(std::move(platform)) {}

WebViewFactory QtWebViews::factory() {
  return [this] { return make(); };
}

std::unique_ptr<WebView> QtWebViews::make() {
  if (!problem_.empty()) return nullptr;
  // These platforms have no windows on a screen for the browser's window to go into.
  if (platform_ == "offscreen" || platform_ == "minimal") {
    giveUp("the window system \"" + platform_.toStdString() + "\" shows no browser windows");
    return nullptr;
  }
  if (!entry_) {
    const Result<void*> found = PluginLibrary::entry(kWebViewPlugin, pluginFolders_);
    if (!found) {
      giveUp(found.error());
      return nullptr;
    }
    entry_ = reinterpret_cast<decltype(&kadrel_make_web_view)>(*found);
  }
  std::string browserProblem;
  std::unique_ptr<WindowWebView> browser(entry_(&window_, &browserProblem));
  if (!browser) {
    giveUp(browserProblem);
    return nullptr;
  }
  return std::make_unique<StagedWebView>(
      std::move(browser), window_, stage_,
      lifetime_.guard([this](const std::string& reason) { giveUp(reason); }));
}

void QtWebViews::giveUp(const std::string& reason) {
  problem_ = reason;
  std::cerr << "kadrel: no sign-in browser: " << reason << "\n";
}

}  // namespace kadrel
