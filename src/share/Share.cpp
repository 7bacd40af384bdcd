#include "share/Share.h"

#include "platform/Translation.h"

namespace kadrel {

Share::Share(Services& services, const WallClock& wallClock)
    : services_(services), wallClock_(wallClock) {}

OAuth1 Share::twitterConsumer() const {
  const Config& config = services_.config;
  return OAuth1(config.get(Config::kTwitterConsumerKey), config.get(Config::kTwitterConsumerSecret),
                OAuth1::secureSources(wallClock_));
}

void Share::initSharing() {
  if (!services_.http) return;
  const Config& config = services_.config;
  const std::string dialogHost = config.get(Config::kFacebookDialog);
  facebookClient_ = std::make_unique<GraphFacebookClient>(
      services_.loop, *services_.http,
      GraphFacebookClient::Addresses{dialogHost + "dialog/oauth",
                                     dialogHost + "connect/login_success.html",
                                     config.get(Config::kFacebookGraph)});
  facebook_ = std::make_unique<FacebookShare>(*facebookClient_, config.get(Config::kFacebookAppId));
  facebook_->onEvent = [this](const ShareEvent& event) { shareEvent(event); };
  const std::string host = config.get(Config::kTwitterOAuth);
  twitter_ = std::make_unique<TwitterShare>(
      services_.loop, *services_.http, twitterConsumer(),
      TwitterShare::Addresses{host + "oauth/request_token", host + "oauth/authorize",
                              host + "oauth/access_token"});
  twitter_->onEvent = [this](const ShareEvent& event) { shareEvent(event); };
}

void Share::listen(WeakRef<ShareListener> listener) {
  listener_ = std::move(listener);
  ++attachment_;
}

void Share::unlisten(const ShareListener& listener) {
  if (listener_.refersTo(&listener)) listener_.reset();
}

std::string Share::serviceName(ShareService service) {
  return service == ShareService::Facebook ? "Facebook" : "Twitter";
}

std::string Share::missingSetting(ShareService service) const {
  const auto keys =
      service == ShareService::Facebook
          ? std::vector<const char*>{Config::kFacebookAppId, Config::kFacebookDialog,
                                     Config::kFacebookGraph}
          : std::vector<const char*>{Config::kTwitterConsumerKey, Config::kTwitterConsumerSecret,
                                     Config::kTwitterOAuth, Config::kTwitterApi};
  for (const char* key : keys) {
    if (services_.config.get(key).empty()) return key;
  }
  return {};
}

std::string Share::signInProblem(ShareService service, const std::string& address) const {
  const std::string paste = "; paste the address the browser ended on after the sign-in";
  if (service == ShareService::Twitter) {
    return TwitterShare::verifierIn(address) ? "" : "The address has no oauth_verifier" + paste;
  }
  const auto outcome = facebookClient_ ? facebookClient_->outcomeOf(address) : std::nullopt;
  if (!outcome) return "The address has no access_token" + paste;
  if (outcome->failure) return "Facebook did not sign you in: " + *outcome->failure;
  return {};
}

ShareListener* Share::requester(int attachment) const {
  return attachment == attachment_ ? listener_.get() : nullptr;
}

void Share::shareEvent(const ShareEvent& event) {
  std::visit([this](const auto& payload) { handle(payload); }, event.userData);
}

void Share::requestFacebookAuthorization(std::weak_ptr<WebView> webView) {
  const auto view = webView.lock();
  ShareListener* listener = requester(attachment_);
  if (!listener || !facebook_ || !view) return;
  facebookAttachment_ = attachment_;
  listener->progressed(tr("Requesting authorization to post on Facebook ..."));
  facebook_->initAuthProcess({kFacebookPermission}, *view);
}

void Share::handle(const ShareEvent::FacebookAuthorized&) {
  ShareListener* listener = requester(facebookAttachment_);
  if (!listener) return;
  listener->progressed(tr("Authorization process completed, posting the share message ..."));
  listener->signInEnded(ShareService::Facebook);
  listener->progressed(tr("Posting the message on your facebook wall ..."));
  const XmlRecord& descriptor = listener->descriptor();
  facebook_->postMessageHandler({descriptor.value("uploadinfo/title"),
                                 descriptor.value("uploadinfo/description"), listener->message(),
                                 listener->fullUrl()});
}

void Share::handle(const ShareEvent::FacebookPostSuccess&) {
  if (ShareListener* listener = requester(facebookAttachment_)) {
    listener->posted(ShareService::Facebook,
                     tr("Your message was successful posted, thank you for sharing"));
  }
}

void Share::handle(const ShareEvent::FacebookPostFailed& event) {
  if (ShareListener* listener = requester(facebookAttachment_)) {
    listener->failed(ShareService::Facebook,
                     tr("A error ocurred and your message could not be posted"), event.failure);
  }
}

void Share::requestTwitterAuthorization(std::weak_ptr<WebView> webView) {
  ShareListener* listener = requester(attachment_);
  if (!listener || !twitter_) return;
  twitterAttachment_ = attachment_;
  listener->progressed(tr("Requesting authorization to post a Tweet ..."));
  twitter_->initAuthProcess(std::move(webView));
}

void Share::handle(const ShareEvent::TwitterVerified&) {
  if (ShareListener* listener = requester(twitterAttachment_)) {
    listener->signInEnded(ShareService::Twitter);
  }
}

void Share::handle(const ShareEvent::TwitterRefused& event) {
  ShareListener* listener = requester(twitterAttachment_);
  if (!listener) return;
  listener->signInEnded(ShareService::Twitter);
  listener->failed(ShareService::Twitter, tr("Twitter did not authorize this request"),
                   event.answer);
}

void Share::handle(const ShareEvent::TwitterUnreachable& event) {
  // The authorization panel stays as it is, and the feedback line too.
  if (ShareListener* listener = requester(twitterAttachment_)) {
    listener->failed(ShareService::Twitter, "",
                     tr("Twitter could not be reached: ") + event.reason);
  }
}

void Share::handle(const ShareEvent::TwitterAuthorized& event) {
  ShareListener* listener = requester(twitterAttachment_);
  if (!listener) return;
  listener->progressed(tr("Authorization process completed, tweeting the share message ..."));
  twitterClient_ = std::make_unique<TwitterClient>(
      *services_.http, twitterConsumer(), event.token,
      services_.config.get(Config::kTwitterApi) + "1.1/statuses/update.json");
  postTweet(listener->message());
}

void Share::postTweet(const std::string& message) {
  ShareListener* listener = requester(twitterAttachment_);
  if (!twitterClient_ || !listener) return;
  twitterClient_->updateStatus(
      message, lifetime_.guard([this](bool posted, const std::string& detail) {
        // The client of a tweet serves that tweet alone.
        const auto finished = std::move(twitterClient_);
        ShareListener* listener = requester(twitterAttachment_);
        if (!listener) return;
        if (posted) {
          listener->posted(ShareService::Twitter,
                           tr("Tweet was successful posted, thank you for sharing"));
        } else {
          listener->failed(ShareService::Twitter,
                           tr("A error ocurred when trying to post your tweet"), detail);
        }
      }));
  listener->progressed(tr("Posting the tweet message ..."));
}

}  // namespace kadrel
