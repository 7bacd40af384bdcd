#pragma once

#include <QGuiApplication>
#include <QString>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "WindowWebView.h"
#include "platform/Lifetime.h"
#include "platform/PluginLibrary.h"
#include "platform/WebView.h"
#include "ui/Stage.h"

namespace kadrel {

// Makes the sign-in web views of the application's window: browsers of the web view plugin,
// loaded on the first sign-in, each laid over the stage rectangle it is given. It makes none
// where the window system has no windows to show one in (offscreen, minimal), where the plugin
// cannot be loaded or makes no browser, and after Qt WebEngine failed once; the reason goes to
// stderr once and stays in problem().
//
// Threads: the GUI thread, which is the loop's. Mapping Qt WebEngine blocks the first sign-in
// for a moment; it cannot go to a worker, as Qt WebEngine starts only on the GUI thread.
class QtWebViews {
 public:
  QtWebViews(QWindow& window, const Stage& stage,
             std::vector<std::filesystem::path> pluginFolders = PluginLibrary::searchFolders(),
             QString platform = QGuiApplication::platformName());

  WebViewFactory factory();
  std::unique_ptr<WebView> make();
  // Why no view can be made; empty while views can be.
  const std::string& problem() const { return problem_; }

 private:
  void giveUp(const std::string& reason);

  QWindow& window_;
  const Stage& stage_;
  std::vector<std::filesystem::path> pluginFolders_;
  QString platform_;
  decltype(&kadrel_make_web_view) entry_ = nullptr;
  std::string problem_;
  Lifetime lifetime_;
};

}  // namespace kadrel
