#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kadrel {

// Where a web view lies on the stage, in stage pixels.
struct StageRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const StageRect&) const = default;
};

// A browser view laid over the stage, for the sign-in pages of the social services. It shows
// nothing until it has a stage rectangle and an address. Destroying it removes it from the
// window: that is how it is disposed of.
//
// Threads: loop thread only. onAddressChange is called on the loop for every address the view
// shows (loads, redirects, links the user follows), after the address is in location().
// onFailure is called on the loop, with the reason, when the view can show nothing any more (its
// browser engine stopped); its owner disposes of it. The view may be destroyed from inside
// either callback: an implementation calls a copy of the callback and touches nothing of its own
// after it returns.
class WebView {
 public:
  virtual ~WebView() = default;

  virtual void setStageRect(const StageRect& rect) = 0;
  virtual void loadUrl(const std::string& url) = 0;
  // The address shown now; empty before the first load.
  virtual std::string location() const = 0;

  std::function<void(const std::string& address)> onAddressChange;
  std::function<void(const std::string& reason)> onFailure;
};

// Makes a web view over the application's stage, or nothing where this computer cannot show
// one (no browser engine, no GPU). An empty factory makes none either.
using WebViewFactory = std::function<std::unique_ptr<WebView>()>;

}  // namespace kadrel
