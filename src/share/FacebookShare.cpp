#include "share/FacebookShare.h"

namespace kadrel {

FacebookShare::FacebookShare(FacebookClient& client, std::string applicationId)
    : client_(client), applicationId_(std::move(applicationId)) {}

void FacebookShare::initAuthProcess(const std::vector<std::string>& permissions, WebView& webView) {
  const int request = ++request_;
  reported_ = false;
  const auto handler = lifetime_.guard(
      [this, request](std::optional<FacebookLogin> success, std::optional<std::string>) {
        loginHandler(request, success);
      });
  client_.init(applicationId_, handler);
  client_.login(handler, permissions, webView);
}

void FacebookShare::loginHandler(int request, const std::optional<FacebookLogin>& success) {
  // The client may answer both the start (a remembered login) and the login itself.
  if (request != request_ || reported_ || !success) return;
  reported_ = true;
  report(ShareEvent::FacebookAuthorized{*success});
}

void FacebookShare::postMessageHandler(const WallPost& post) {
  client_.api(
      kPostPath,
      lifetime_.guard([this](std::optional<std::string> result,
                             std::optional<std::string> failure) {
        if (result && !result->empty()) {
          report(ShareEvent::FacebookPostSuccess{*result});
        } else {
          report(ShareEvent::FacebookPostFailed{failure.value_or("Facebook's answer was empty")});
        }
      }),
      {{"name", post.name},
       {"description", post.description},
       {"message", post.message},
       {"link", post.link}});
}

}  // namespace kadrel
