#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/WebView.h"
#include "platform/Worker.h"

namespace kadrel::cli {

// The sign-in web view of a machine without a screen. The address it is told to load is printed
// for the user to open in any browser; the address the browser ended on, pasted as one line of
// the console's input, is handed to pasted() on the loop (nothing at the end of the input).
// Only show() moves the view to an address and tells onAddressChange.
class PastedAddressView : public WebView {
 public:
  using Pasted = std::function<void(std::optional<std::string> address)>;

  PastedAddressView(EventLoop& loop, Console& console, Pasted pasted);

  void setStageRect(const StageRect&) override {}
  void loadUrl(const std::string& url) override;
  std::string location() const override { return location_; }

  void show(const std::string& address);

 private:
  EventLoop& loop_;
  Console& console_;
  Pasted pasted_;
  std::string location_;
  Worker reader_;
  Lifetime lifetime_;
};

}  // namespace kadrel::cli
