#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/WebView.h"
#include "share/FacebookClient.h"
#include "share/ShareEvent.h"

namespace kadrel {

// A post on the user's Facebook wall: the login in a web view, then the post.
class FacebookShare {
 public:
  // The fields of a wall post.
  struct WallPost {
    std::string name;
    std::string description;
    std::string message;
    std::string link;
  };
  static constexpr const char* kPostPath = "/me/feed/";

  FacebookShare(FacebookClient& client, std::string applicationId);

  // Starts a new request: the client is set up and asked to log in through webView. Answers to
  // earlier requests are ignored from now on; the first success of this one is reported once.
  void initAuthProcess(const std::vector<std::string>& permissions, WebView& webView);
  void postMessageHandler(const WallPost& post);

  // Where the three events go.
  std::function<void(const ShareEvent&)> onEvent;

 private:
  void loginHandler(int request, const std::optional<FacebookLogin>& success);
  void report(const ShareEvent& event) {
    if (onEvent) onEvent(event);
  }

  FacebookClient& client_;
  std::string applicationId_;
  int request_ = 0;
  bool reported_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel
