#pragma once

#include <QRect>
#include <QUrl>
#include <functional>
#include <string>

#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

class QWindow;

namespace kadrel {

// A browser in a native child window of the application's window: what the web view plugin
// makes. The plugin keeps Qt WebEngine, which is large and slow to map, out of the program until
// the first sign-in.
//
// Threads: the GUI thread only, which is the loop's thread. Destroying the view hides it at once
// and releases the browser later, so it may be destroyed from inside its own callbacks.
class WindowWebView {
 public:
  virtual ~WindowWebView() = default;

  // Where the view lies in its parent window, in that window's pixels; shows the view.
  virtual void setGeometry(const QRect& area) = 0;
  virtual void load(const QUrl& url) = 0;

  // Every address the view shows: loads, redirects, links the user follows.
  std::function<void(const QUrl& address)> onUrlChange;
  // The browser engine stopped (its process ended, or the window found no OpenGL): the view
  // shows nothing any more.
  std::function<void(const std::string& reason)> onFailure;
};

// The web view plugin's file, entry point and names in messages.
inline constexpr PluginKind kWebViewPlugin{
    "kadrel-webview-webengine.so", "kadrel_make_web_view",
    trMark("The web view plugin {1} cannot be loaded: {2}"),
    trMark("{1} is no web view plugin of this version"),
    trMark("Sign-in is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};

}  // namespace kadrel

// The one function the web view plugin exports: a view in a child window of parent, or nothing
// with the reason in *problem. The caller owns the view.
extern "C" kadrel::WindowWebView* kadrel_make_web_view(QWindow* parent, std::string* problem);
