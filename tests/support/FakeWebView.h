#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/WebView.h"

namespace kadrel {

class FakeWebView;

// Makes fake web views and keeps track of the one alive, so a test can walk it through pages.
struct FakeWebViews {
  WebViewFactory factory();

  // The view made last while it lives; nothing once it was disposed of.
  FakeWebView* current = nullptr;
  int made = 0;
  int disposed = 0;
};

// A web view that shows nothing: it records what it was told, and a test moves it to an
// address with navigate().
class FakeWebView : public WebView {
 public:
  explicit FakeWebView(FakeWebViews& owner) : owner_(owner) {}
  ~FakeWebView() override {
    ++owner_.disposed;
    if (owner_.current == this) owner_.current = nullptr;
  }

  void setStageRect(const StageRect& rect) override { stageRect = rect; }
  void loadUrl(const std::string& url) override {
    loaded.push_back(url);
    navigate(url);
  }
  std::string location() const override { return location_; }

  // Shows the address and tells the listener, as a redirect or a followed link would.
  void navigate(const std::string& address) {
    location_ = address;
    if (auto notify = onAddressChange) notify(address);
  }

  // Tells the owner that the browser stopped, as a crashed engine would.
  void fail(const std::string& reason) {
    if (auto notify = onFailure) notify(reason);
  }

  StageRect stageRect;
  std::vector<std::string> loaded;

 private:
  FakeWebViews& owner_;
  std::string location_;
};

inline WebViewFactory FakeWebViews::factory() {
  return [this]() -> std::unique_ptr<WebView> {
    auto view = std::make_unique<FakeWebView>(*this);
    current = view.get();
    ++made;
    return view;
  };
}

}  // namespace kadrel
