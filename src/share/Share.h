#pragma once

#include <memory>
#include <string>

#include "platform/Lifetime.h"
#include "platform/WallClock.h"
#include "platform/WebView.h"
#include "share/FacebookShare.h"
#include "share/GraphFacebookClient.h"
#include "share/ShareEvent.h"
#include "share/ShareScreen.h"
#include "share/TwitterClient.h"
#include "share/TwitterShare.h"
#include "ui/AppContext.h"

namespace kadrel {

// Social posting: a Facebook wall post or a tweet, each after an authorization in a web view
// that the share screen places over itself. Results are written into the share screen that
// asked, and only while it is the active screen: an answer for a screen that was left is
// dropped.
class Share {
 public:
  // OAuth signatures take their time from wallClock, which must outlive the controller.
  explicit Share(AppContext& context, const WallClock& wallClock = WallClock::system());

  static constexpr const char* kFacebookPermission = "publish_stream";

  // Makes the Facebook and Twitter clients from the configuration. Without an HTTP client
  // (a program that talks to no server) there is nothing to make, and no request goes out.
  void initSharing();

  // The share screen that results go to, from its activation until its deactivation or its end
  // (screenLife), whichever comes first. Screens may outlive this controller and the other way
  // round, so neither calls the other from its destructor.
  void attach(ShareScreen& screen, Lifetime::Watch screenLife);
  void detach(const ShareScreen& screen);

  // "Facebook" or "Twitter".
  static std::string serviceName(ShareService service);
  // The setting that posting to the service needs and does not have; empty when all are there.
  std::string missingSetting(ShareService service) const;
  // Why an address that the sign-in ended on cannot complete a request, read by the rules that
  // the web view's addresses are read with; empty when it carries the verifier (Twitter) or
  // the access token (Facebook).
  std::string signInProblem(ShareService service, const std::string& address) const;

  // Start a wall post or a tweet with the attached screen and this web view. The view belongs
  // to the screen; a view it has disposed of is simply not used any more.
  void requestFacebookAuthorization(std::weak_ptr<WebView> webView);
  void requestTwitterAuthorization(std::weak_ptr<WebView> webView);
  // Sends the tweet once the Twitter client of this tweet is set up.
  void postTweet(const std::string& message);

 private:
  // The attached screen when it is the one that made the request; nothing otherwise.
  ShareScreen* requester(int attachment) const;
  void facebookHandler(const ShareEvent& event);
  void twitterHandler(const ShareEvent& event);

  OAuth1 twitterConsumer() const;

  AppContext& context_;
  const WallClock& wallClock_;
  std::unique_ptr<GraphFacebookClient> facebookClient_;
  std::unique_ptr<FacebookShare> facebook_;
  std::unique_ptr<TwitterShare> twitter_;
  std::unique_ptr<TwitterClient> twitterClient_;
  ShareScreen* screen_ = nullptr;
  Lifetime::Watch screenLife_;
  int attachment_ = 0;
  int facebookAttachment_ = -1;
  int twitterAttachment_ = -1;
  Lifetime lifetime_;
};

}  // namespace kadrel
