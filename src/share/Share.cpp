#include "share/Share.h"

namespace kadrel {

Share::Share(AppContext& context, const WallClock& wallClock)
    : context_(context), wallClock_(wallClock) {}

OAuth1 Share::twitterConsumer() const {
  const Config& config = context_.config;
  return OAuth1(config.get(Config::kTwitterConsumerKey), config.get(Config::kTwitterConsumerSecret),
                OAuth1::secureSources(wallClock_));
}

void Share::initSharing() {
  if (!context_.http) return;
  const Config& config = context_.config;
  const std::string dialogHost = config.get(Config::kFacebookDialog);
  facebookClient_ = std::make_unique<GraphFacebookClient>(
      context_.loop, *context_.http,
      GraphFacebookClient::Addresses{dialogHost + "dialog/oauth",
                                     dialogHost + "connect/login_success.html",
                                     config.get(Config::kFacebookGraph)});
  facebook_ = std::make_unique<FacebookShare>(*facebookClient_, config.get(Config::kFacebookAppId));
  facebook_->onEvent = [this](const ShareEvent& event) { facebookHandler(event); };
  const std::string host = config.get(Config::kTwitterOAuth);
  twitter_ = std::make_unique<TwitterShare>(
      context_.loop, *context_.http, twitterConsumer(),
      TwitterShare::Addresses{host + "oauth/request_token", host + "oauth/authorize",
                              host + "oauth/access_token"});
  twitter_->onEvent = [this](const ShareEvent& event) { twitterHandler(event); };
}

void Share::attach(ShareScreen& screen, Lifetime::Watch screenLife) {
  screen_ = &screen;
  screenLife_ = screenLife;
  ++attachment_;
}

void Share::detach(const ShareScreen& screen) {
  if (screen_ == &screen) screen_ = nullptr;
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
    if (context_.config.get(key).empty()) return key;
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

ShareScreen* Share::requester(int attachment) const {
  return attachment == attachment_ && screenLife_.alive() ? screen_ : nullptr;
}

void Share::requestFacebookAuthorization(std::weak_ptr<WebView> webView) {
  const auto view = webView.lock();
  if (!requester(attachment_) || !facebook_ || !view) return;
  facebookAttachment_ = attachment_;
  screen_->setFeedback("Requesting authorization to post on Facebook ...");
  facebook_->initAuthProcess({kFacebookPermission}, *view);
}

void Share::facebookHandler(const ShareEvent& event) {
  ShareScreen* screen = requester(facebookAttachment_);
  if (!screen) return;
  if (event.type == ShareEvent::FACEBOOK_AUTHORIZED) {
    screen->setFeedback("Authorization process completed, posting the share message ...");
    screen->hideAuthorization();
    screen->setFeedback("Posting the message on your facebook wall ...");
    const XmlRecord& descriptor = screen->descriptor();
    facebook_->postMessageHandler({descriptor.value("uploadinfo/title"),
                                   descriptor.value("uploadinfo/description"), screen->message(),
                                   screen->fullUrl()});
  } else if (event.type == ShareEvent::FACEBOOK_POST_SUCCESS) {
    screen->markShared(ShareService::Facebook);
    screen->setFeedback("Your message was successful posted, thank you for sharing");
  } else if (event.type == ShareEvent::FACEBOOK_POST_FAILED) {
    screen->setFeedback("A error ocurred and your message could not be posted");
    screen->requestFailed(ShareService::Facebook, std::get<std::string>(event.userData));
  }
}

void Share::requestTwitterAuthorization(std::weak_ptr<WebView> webView) {
  if (!requester(attachment_) || !twitter_) return;
  twitterAttachment_ = attachment_;
  screen_->setFeedback("Requesting authorization to post a Tweet ...");
  twitter_->initAuthProcess(std::move(webView));
}

void Share::twitterHandler(const ShareEvent& event) {
  ShareScreen* screen = requester(twitterAttachment_);
  if (!screen) return;
  if (event.type == ShareEvent::TWITTER_VERIFIED) {
    screen->hideAuthorization();
  } else if (event.type == ShareEvent::TWITTER_REFUSED) {
    screen->setFeedback("Twitter did not authorize this request");
    screen->hideAuthorization();
    screen->requestFailed(ShareService::Twitter, std::get<std::string>(event.userData));
  } else if (event.type == ShareEvent::TWITTER_UNREACHABLE) {
    // The authorization panel stays as it is.
    screen->requestFailed(ShareService::Twitter,
                          "Twitter could not be reached: " + std::get<std::string>(event.userData));
  } else if (event.type == ShareEvent::TWITTER_AUTHORIZED) {
    screen->setFeedback("Authorization process completed, tweeting the share message ...");
    const Config& config = context_.config;
    twitterClient_ = std::make_unique<TwitterClient>(
        *context_.http, twitterConsumer(), std::get<OAuthToken>(event.userData),
        config.get(Config::kTwitterApi) + "1.1/statuses/update.json");
    postTweet(screen->message());
  }
}

void Share::postTweet(const std::string& message) {
  ShareScreen* screen = requester(twitterAttachment_);
  if (!twitterClient_ || !screen) return;
  twitterClient_->updateStatus(
      message, lifetime_.guard([this](bool posted, const std::string& detail) {
        // The client of a tweet serves that tweet alone.
        const auto finished = std::move(twitterClient_);
        ShareScreen* screen = requester(twitterAttachment_);
        if (!screen) return;
        if (posted) {
          screen->markShared(ShareService::Twitter);
          screen->setFeedback("Tweet was successful posted, thank you for sharing");
        } else {
          screen->setFeedback("A error ocurred when trying to post your tweet");
          screen->requestFailed(ShareService::Twitter, detail);
        }
      }));
  screen->setFeedback("Posting the tweet message ...");
}

}  // namespace kadrel
