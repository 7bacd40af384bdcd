#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "platform/Links.h"

namespace kadrel {

// Hands the address to xdg-open as one argument: never through a shell, so nothing in the
// address can run as a command. Without xdg-open, open() fails at once; when xdg-open finds no
// program for the address (it ends with a failure), onLateFailure hears it on the loop, once per
// address, with the same message. Whether a scheme has a handler is what "xdg-mime query
// default x-scheme-handler/SCHEME" names. xdg-open and xdg-mime are waited for on threads of
// their own, never on the loop. Loop thread only; a report due after the object is gone is
// dropped.
class XdgLinks : public Links {
 public:
  using FailureReport = std::function<void(const std::string& message)>;
  XdgLinks(EventLoop& loop, FailureReport onLateFailure);
  ~XdgLinks() override;

  Status open(const std::string& url) override;
  void hasHandler(const std::string& scheme, std::function<void(bool)> done) override;

  // How long the front end shows a late failure.
  static constexpr double kFailureToastMs = 4000;

  // "No program on this computer opens mailto: links".
  static std::string noProgramText(const std::string& url);

 private:
  struct Reporter;

  EventLoop& loop_;
  std::shared_ptr<Reporter> reporter_;
};

}  // namespace kadrel
