#pragma once

#include <memory>
#include <string>

#include "platform/Lifetime.h"
#include "platform/Services.h"
#include "platform/WallClock.h"
#include "platform/WeakRef.h"
#include "platform/WebView.h"
#include "share/FacebookShare.h"
#include "share/GraphFacebookClient.h"
#include "share/ShareEvent.h"
#include "share/ShareListener.h"
#include "share/TwitterClient.h"
#include "share/TwitterShare.h"

namespace kadrel {

// Social posting: a Facebook wall post or a tweet, each after an authorization in a web view
// that the share screen places over itself. Results are reported to the listener that asked,
// and only while it follows: an answer for a screen that was left is dropped.
class Share {
 public:
  // OAuth signatures take their time from wallClock, which must outlive the controller.
  explicit Share(Services& services, const WallClock& wallClock = WallClock::system());

  static constexpr const char* kFacebookPermission = "publish_stream";

  // Makes the Facebook and Twitter clients from the configuration. Without an HTTP client
  // (a program that talks to no server) there is nothing to make, and no request goes out.
  void initSharing();

  // The listener that requests are made for and results go to from now on (the share screen
  // while it is active), until unlisten or its end.
  void listen(WeakRef<ShareListener> listener);
  // Stops the reports to listener, when it is the one that follows.
  void unlisten(const ShareListener& listener);

  // "Facebook" or "Twitter".
  static std::string serviceName(ShareService service);
  // The setting that posting to the service needs and does not have; empty when all are there.
  std::string missingSetting(ShareService service) const;
  // Why an address that the sign-in ended on cannot complete a request, read by the rules that
  // the web view's addresses are read with; empty when it carries the verifier (Twitter) or
  // the access token (Facebook).
  std::string signInProblem(ShareService service, const std::string& address) const;

  // Start a wall post or a tweet for the listener with this web view. The view belongs to the
  // listener; a view it has disposed of is simply not used any more.
  void requestFacebookAuthorization(std::weak_ptr<WebView> webView);
  void requestTwitterAuthorization(std::weak_ptr<WebView> webView);
  // Sends the tweet once the Twitter client of this tweet is set up.
  void postTweet(const std::string& message);

 private:
  // The listener when it is the one that made the request; nothing otherwise.
  ShareListener* requester(int attachment) const;
  void shareEvent(const ShareEvent& event);
  // One handler per event type: a type without one does not compile.
  void handle(const ShareEvent::FacebookAuthorized& event);
  void handle(const ShareEvent::FacebookPostSuccess& event);
  void handle(const ShareEvent::FacebookPostFailed& event);
  void handle(const ShareEvent::TwitterVerified& event);
  void handle(const ShareEvent::TwitterAuthorized& event);
  void handle(const ShareEvent::TwitterRefused& event);
  void handle(const ShareEvent::TwitterUnreachable& event);

  OAuth1 twitterConsumer() const;

  Services& services_;
  const WallClock& wallClock_;
  std::unique_ptr<GraphFacebookClient> facebookClient_;
  std::unique_ptr<FacebookShare> facebook_;
  std::unique_ptr<TwitterShare> twitter_;
  std::unique_ptr<TwitterClient> twitterClient_;
  WeakRef<ShareListener> listener_;
  int attachment_ = 0;
  int facebookAttachment_ = -1;
  int twitterAttachment_ = -1;
  Lifetime lifetime_;
};

}  // namespace kadrel
