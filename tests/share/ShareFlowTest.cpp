// The share screen with the sharing controller, over real HTTP against local servers that play
// the OAuth provider, the Graph API and the shortener, with a fake web view walked through the
// provider's pages.
#include <gtest/gtest.h>

#include "ShareStand.h"
#include "SocialServers.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/FakeWebView.h"
#include "support/SingleByteLocale.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

constexpr const char* kVideoUrl = "https://watch.example/watch?v=Qm3xTl9";
constexpr const char* kMessage =
    "Watch this awesome time-lapse video that I've captured in "
    "https://watch.example/watch?v=Qm3xTl9";

class ShareFlow : public testing::Test {
 protected:
  ShareFlow() {
    Config& config = t.context.config;
    const std::string base = servers.base();
    config.set(Config::kTwitterOAuth, base);
    config.set(Config::kTwitterApi, base);
    config.set(Config::kTwitterConsumerKey, SocialServers::kConsumerKey);
    config.set(Config::kTwitterConsumerSecret, SocialServers::kConsumerSecret);
    config.set(Config::kFacebookDialog, base);
    config.set(Config::kFacebookGraph, base);
    config.set(Config::kFacebookAppId, SocialServers::kAppId);
    config.set(Config::kGoogleApiKey, "AIzaSyD-0123456789abcdefghijklmnopqrst_");
    config.set(Config::kShortenerProxy, base + "googleUrlShortenerProxy.php");
    config.set(Config::kShortenerApi, "https://www.googleapis.com/urlshortener/v1/url");
    config.set(Config::kBuzzPost, "https://buzz.example/buzz/post");
    config.set(Config::kTumblrLogin, "https://tumblr.example/login");
    config.set(Config::kContactEmail, "hello@kadrel.example.org");
    t.context.http = &http;
    t.context.makeWebView = webViews.factory();
    standShareScreen(t, share);
  }

  void open(const std::string& title = "Harbour at dawn",
            const std::string& description = "Boats leaving, 20 minutes in 30 seconds") {
    t.nav.push("ShareView", uploadedVideo(kVideoUrl, title, description));
    t.loop.runUntilIdle();
  }
  ShareView& view() { return dynamic_cast<ShareView&>(*t.nav.activeScreen()); }
  // A part of the share panel (the title bar has a titleText of its own).
  Part& panel(const std::string& name) { return view().clip().getSource().get(name); }
  Part& part(const std::string& name) {
    Part* found = findOnStage(t.stage, name);
    if (!found) throw std::logic_error("no part named " + name);
    return *found;
  }
  std::string feedback() { return part("feedback").text; }
  bool panelShown() { return part("popUpStageView").visible && part("modalClip").visible; }
  // Follows the provider's redirects from the web view's page, as a browser would, until a page
  // that stays.
  void walk() {
    FakeWebView* webView = webViews.current;
    ASSERT_NE(webView, nullptr);
    for (std::string next = servers.redirectOf(webView->location()); !next.empty();
         next = servers.redirectOf(next)) {
      webView->navigate(next);
    }
  }
  std::vector<std::string> tweets() {
    std::vector<std::string> sent;
    for (const auto& request : servers.receivedAt("/1.1/statuses/update.json")) {
      sent.push_back(request.fields.at("status"));
    }
    return sent;
  }
  void tweet(const std::string& message) {
    part("shareMsg").text = message;
    ASSERT_TRUE(tap(t.stage, "twitterButton"));
    t.loop.runUntilIdle();
    walk();
    t.loop.runUntilIdle();
  }

  SocialServers servers;
  FakeWebViews webViews;
  TestContext t;
  CurlHttpClient http{t.loop};
  Share share{t.context};
};

TEST_F(ShareFlow, AWholeTweet) {
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  EXPECT_EQ(feedback(), "Requesting authorization to post a Tweet ...");
  ASSERT_TRUE(panelShown());
  EXPECT_EQ(part("popUpStageView").look, 2);
  ASSERT_NE(webViews.current, nullptr);
  EXPECT_EQ(webViews.current->stageRect, (StageRect{10, 115, 460, 625}));
  t.loop.runUntilIdle();
  ASSERT_NE(webViews.current, nullptr) << servers.refusals().front();
  EXPECT_EQ(webViews.current->loaded,
            std::vector<std::string>{servers.base() + "oauth/authorize?oauth_token=req-token-1"});

  walk();
  t.loop.runUntilIdle();
  EXPECT_EQ(tweets(), std::vector<std::string>{kMessage});
  EXPECT_EQ(feedback(), "Tweet was successful posted, thank you for sharing");
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(webViews.current, nullptr);
  EXPECT_EQ(webViews.disposed, 1);
  EXPECT_FALSE(part("twitterButton").touchable);
  EXPECT_TRUE(part("twitterButton").get("sharedCheck").visible);
  EXPECT_FALSE(tap(t.stage, "twitterButton"));
  std::vector<std::string> paths;
  // The callback page is fetched by the walk while the client asks for the access token.
  for (const auto& request : servers.received()) {
    if (request.path != "/callback") paths.push_back(request.path);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/googleUrlShortenerProxy.php", "/oauth/request_token",
                                             "/oauth/authorize", "/login", "/oauth/access_token",
                                             "/1.1/statuses/update.json"}));
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
}

TEST_F(ShareFlow, ATweetIsItsFirst140CharactersNeverCutInsideOne) {
  open();
  const std::string emoji = "\xF0\x9F\x8E\xA5";  // one character, four bytes
  const std::string long141(141, 'x');
  const std::string fits = std::string(139, 'y') + emoji;
  const std::string overflows = std::string(140, 'z') + emoji;
  tweet(long141);
  t.nav.popToFirst();
  open();
  tweet(fits);
  t.nav.popToFirst();
  open();
  tweet(overflows);
  EXPECT_EQ(tweets(),
            (std::vector<std::string>{std::string(140, 'x'), fits, std::string(140, 'z')}));
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
}

TEST_F(ShareFlow, AWholeWallPostLinksTheFullAddressAfterTheShortOne) {
  open();
  ASSERT_TRUE(tap(t.stage, "shortURLClip"));
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  EXPECT_EQ(feedback(), "Requesting authorization to post on Facebook ...");
  ASSERT_TRUE(panelShown());
  EXPECT_EQ(part("popUpStageView").look, 1);
  EXPECT_EQ(webViews.current->stageRect, (StageRect{10, 115, 460, 400}));
  walk();
  t.loop.runUntilIdle();

  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 1u);
  const SocialServers::Fields expected = {
      {"name", "Harbour at dawn"},
      {"description", "Boats leaving, 20 minutes in 30 seconds"},
      {"message", "Watch this awesome time-lapse video that I've captured in http://goo.gl/Kd7x"},
      {"link", kVideoUrl},
      {"access_token", SocialServers::kFacebookToken}};
  EXPECT_EQ(posts[0].fields, expected);
  EXPECT_EQ(feedback(), "Your message was successful posted, thank you for sharing");
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(webViews.current, nullptr);
  EXPECT_FALSE(part("facebookButton").touchable);
  EXPECT_TRUE(part("facebookButton").get("sharedCheck").visible);
  EXPECT_TRUE(part("twitterButton").touchable);
}

TEST_F(ShareFlow, ASecondScreenPostsOnceThoughTheClientAnswersTwice) {
  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.loop.runUntilIdle();
  ASSERT_EQ(servers.receivedAt("/me/feed/").size(), 1u);
  t.nav.popToFirst();

  // The login is remembered now: the start answers with it, and the dialog once more.
  open("Second");
  EXPECT_TRUE(part("facebookButton").touchable);
  EXPECT_FALSE(part("facebookButton").get("sharedCheck").visible);
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.loop.runUntilIdle();
  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[1].fields.at("name"), "Second");
  EXPECT_EQ(feedback(), "Your message was successful posted, thank you for sharing");
}

TEST_F(ShareFlow, AnAnswerWithoutBothTokenPartsEndsTheRequest) {
  struct Case {
    bool accessAnswer;
    const char* omitted;
  };
  for (const Case c : {Case{false, "oauth_token"}, Case{false, "oauth_token_secret"},
                       Case{true, "oauth_token"}, Case{true, "oauth_token_secret"}}) {
    SCOPED_TRACE(std::string(c.accessAnswer ? "access " : "request ") + c.omitted);
    (c.accessAnswer ? servers.setAccessTokenOmits(c.omitted)
                    : servers.setRequestTokenOmits(c.omitted));
    open();
    ASSERT_TRUE(tap(t.stage, "twitterButton"));
    t.loop.runUntilIdle();
    if (c.accessAnswer) walk();
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback(), "Twitter did not authorize this request");
    EXPECT_FALSE(panelShown());
    EXPECT_EQ(webViews.current, nullptr);
    EXPECT_TRUE(part("twitterButton").touchable);
    servers.setAccessTokenOmits("");
    servers.setRequestTokenOmits("");
    t.nav.popToFirst();
  }
  EXPECT_TRUE(tweets().empty());
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
}

TEST_F(ShareFlow, AFailedTweetSaysSoAndLeavesTheButtonUsable) {
  servers.setStatusUpdateFails(true);
  open();
  tweet(kMessage);
  ASSERT_EQ(tweets().size(), 1u);
  EXPECT_EQ(feedback(), "A error ocurred when trying to post your tweet");
  EXPECT_FALSE(panelShown());
  EXPECT_TRUE(part("twitterButton").touchable);
  EXPECT_FALSE(part("twitterButton").get("sharedCheck").visible);

  servers.setStatusUpdateFails(false);
  tweet(kMessage);
  EXPECT_EQ(tweets().size(), 2u);
  EXPECT_EQ(feedback(), "Tweet was successful posted, thank you for sharing");
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
}

// A slow shortener and the sign-in are independent requests: the sign-in page shows at once.
TEST_F(ShareFlow, ASlowShortenerHoldsTheSignInNotBack) {
  servers.setShortenerWaitsForSignIn(true);
  t.nav.push("ShareView", uploadedVideo(kVideoUrl));
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  EXPECT_TRUE(servers.shortenerSawSignInFirst());
  ASSERT_NE(webViews.current, nullptr);
  EXPECT_EQ(webViews.current->loaded,
            std::vector<std::string>{servers.base() + "oauth/authorize?oauth_token=req-token-1"});
  EXPECT_EQ(view().shortUrl(), SocialServers::kShortUrl);
}

TEST_F(ShareFlow, ARefusedFacebookTokenIsForgottenSoTheUserSignsInAgain) {
  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.loop.runUntilIdle();
  ASSERT_EQ(feedback(), "Your message was successful posted, thank you for sharing");
  t.nav.popToFirst();

  // Revoked by the user on Facebook: the remembered token posts once more, and is refused.
  servers.revokeFacebookToken();
  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "A error ocurred and your message could not be posted");
  EXPECT_TRUE(part("facebookButton").touchable);

  // The next try signs in again and posts with the new token.
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Requesting authorization to post on Facebook ...");
  EXPECT_TRUE(panelShown());
  walk();
  t.loop.runUntilIdle();
  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts[1].fields.at("access_token"), SocialServers::kFacebookToken);
  EXPECT_EQ(posts[2].fields.at("access_token"), servers.facebookToken());
  EXPECT_NE(servers.facebookToken(), SocialServers::kFacebookToken);
  EXPECT_EQ(feedback(), "Your message was successful posted, thank you for sharing");
}

TEST_F(ShareFlow, AFacebookTokenServesUntilItsExpiresInHasPassed) {
  servers.setFacebookExpiresIn(60);
  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.loop.runUntilIdle();
  ASSERT_EQ(servers.receivedAt("/me/feed/").size(), 1u);
  // 59 s after the sign-in the remembered token still posts at once; at 60 s it has expired,
  // and the user signs in again.
  const struct {
    double laterMs;
    bool postsAtOnce;
  } tries[] = {{59'000, true}, {1'000, false}};
  for (const auto& next : tries) {
    SCOPED_TRACE(next.postsAtOnce ? "before the end" : "at the end");
    t.nav.popToFirst();
    t.loop.advance(next.laterMs);
    const std::size_t posted = servers.receivedAt("/me/feed/").size();
    open();
    ASSERT_TRUE(tap(t.stage, "facebookButton"));
    t.loop.runUntilIdle();
    if (!next.postsAtOnce) {
      EXPECT_EQ(servers.receivedAt("/me/feed/").size(), posted);
      EXPECT_EQ(feedback(), "Requesting authorization to post on Facebook ...");
      EXPECT_TRUE(panelShown());
      walk();
      t.loop.runUntilIdle();
    }
    EXPECT_EQ(servers.receivedAt("/me/feed/").size(), posted + 1);
    EXPECT_EQ(feedback(), "Your message was successful posted, thank you for sharing");
  }
}

// The key is the provider's text: it cannot add a parameter to the page or cut its address.
TEST_F(ShareFlow, TheRequestTokenGoesIntoTheAuthorizeAddressEncoded) {
  servers.setRequestTokenBody("oauth_token=k#1 x?y/z&oauth_token_secret=s");
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  ASSERT_NE(webViews.current, nullptr);
  EXPECT_EQ(
      webViews.current->loaded,
      std::vector<std::string>{servers.base() + "oauth/authorize?oauth_token=k%231%20x%3Fy%2Fz"});
}

TEST_F(ShareFlow, ATokenRequestThatFailsInTransportLeavesThePanelAsItIs) {
  // Nothing listens on port 1.
  t.context.config.set(Config::kTwitterOAuth, "http://127.0.0.1:1/");
  share.initSharing();
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  EXPECT_TRUE(panelShown());
  EXPECT_EQ(feedback(), "Requesting authorization to post a Tweet ...");
  ASSERT_NE(webViews.current, nullptr);
  EXPECT_TRUE(webViews.current->loaded.empty());
  EXPECT_TRUE(part("twitterButton").touchable);
}

TEST_F(ShareFlow, AnAuthorizationCompletedAfterTheScreenWasLeftPostsNothing) {
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  walk();
  t.nav.popToFirst();
  t.loop.runUntilIdle();
  EXPECT_EQ(servers.receivedAt("/oauth/access_token").size(), 1u);

  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.nav.popToFirst();
  t.loop.runUntilIdle();
  EXPECT_TRUE(tweets().empty());
  EXPECT_TRUE(servers.receivedAt("/me/feed/").empty());
}

TEST_F(ShareFlow, TheBackKeyClosesThePanelThenLeaves) {
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  ASSERT_TRUE(panelShown());
  EXPECT_TRUE(view().backKeyHandled());
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(feedback(), "");
  EXPECT_EQ(webViews.current, nullptr);
  EXPECT_FALSE(view().backKeyHandled());
  // The request already sent is not recalled; its answer finds no web view.
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "");

  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  // The backdrop, below the authorization panel.
  const Point backdrop{240, 700};
  ASSERT_EQ(t.stage.hitTest(backdrop), &part("modalClip"));
  t.stage.pointerDown(backdrop);
  t.stage.pointerUp(backdrop);
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(feedback(), "");
  ASSERT_TRUE(tap(t.stage, "backButton"));
  EXPECT_EQ(t.nav.names(), std::vector<std::string>{"StartView"});
}

TEST_F(ShareFlow, TheScreenAsOpened) {
  open("Über den Wolken – ĳssel", "Clouds at 5 km, as stored");
  EXPECT_EQ(panel("titleText").text, "ÜBER DEN WOLKEN – ĲSSEL");
  EXPECT_EQ(part("descriptionText").text, "Clouds at 5 km, as stored");
  EXPECT_EQ(part("inputField").text, kVideoUrl);
  EXPECT_EQ(part("shareMsg").text, kMessage);
  EXPECT_EQ(view().title(), "Share");
  EXPECT_TRUE(part("facebookButton").touchable);
  EXPECT_FALSE(part("facebookButton").get("sharedCheck").visible);
  EXPECT_FALSE(part("twitterButton").get("sharedCheck").visible);
  EXPECT_FALSE(panelShown());
}

TEST_F(ShareFlow, TheToggleWaitsForTheShortAddressAndSwapsTheFirstOccurrence) {
  t.nav.push("ShareView", uploadedVideo(kVideoUrl));
  // Before the shortener answers.
  EXPECT_EQ(part("shortURLClip").alpha, 0.5);
  EXPECT_FALSE(tap(t.stage, "shortURLClip"));
  t.loop.runUntilIdle();
  EXPECT_EQ(part("shortURLClip").alpha, 1);
  const auto asked = servers.receivedAt("/googleUrlShortenerProxy.php").back().fields;
  EXPECT_EQ(asked,
            (SocialServers::Fields{{"googleUrl", "https://www.googleapis.com/urlshortener/v1/url"},
                                   {"key", "AIzaSyD-0123456789abcdefghijklmnopqrst_"},
                                   {"longUrl", kVideoUrl}}));

  struct Case {
    std::string message;
    std::string shortened;
  };
  const std::string start = "Watch this awesome time-lapse video that I've captured in ";
  const std::string s = SocialServers::kShortUrl;
  for (const Case& c :
       {Case{kMessage, start + s}, Case{"my own words", "my own words"},
        Case{std::string(kVideoUrl) + " and " + kVideoUrl, s + " and " + kVideoUrl}}) {
    SCOPED_TRACE(c.message);
    part("shareMsg").text = c.message;
    ASSERT_TRUE(tap(t.stage, "shortURLClip"));
    EXPECT_EQ(part("shortURLClip").look, 2);
    EXPECT_EQ(part("inputField").text, s);
    EXPECT_EQ(part("shareMsg").text, c.shortened);
    ASSERT_TRUE(tap(t.stage, "shortURLClip"));
    EXPECT_EQ(part("shortURLClip").look, 1);
    EXPECT_EQ(part("inputField").text, kVideoUrl);
    EXPECT_EQ(part("shareMsg").text, c.message);
  }
}

TEST_F(ShareFlow, AFailedShortenerLeavesTheToggleDimmed) {
  servers.setShortenerFails(true);
  open();
  EXPECT_FALSE(view().shortUrl().has_value());
  EXPECT_EQ(part("shortURLClip").alpha, 0.5);
  EXPECT_FALSE(tap(t.stage, "shortURLClip"));
  EXPECT_EQ(part("inputField").text, kVideoUrl);
}

TEST_F(ShareFlow, TheOtherButtonsOpenTheirLinks) {
  open();
  part("shareMsg").text = "Fish & chips? #1\nTonight";
  struct Case {
    const char* button;
    std::string link;
  };
  for (const Case& c :
       {Case{"emailButton",
             "mailto:hello@kadrel.example.org?subject=Watch%20my%20new%20time-lapse%20video"
             "&body=Fish%20%26%20chips%3F%20%231%0ATonight"},
        Case{
            "buzzButton",
            "https://buzz.example/buzz/post?url=https%3A%2F%2Fwatch.example%2Fwatch%3Fv%3DQm3xTl9"},
        Case{"tumblrButton", "https://tumblr.example/login"}, Case{"smsButton", "sms:"}}) {
    ASSERT_TRUE(tap(t.stage, c.button));
    EXPECT_EQ(t.links.opened.back(), c.link);
  }
  ASSERT_TRUE(tap(t.stage, "shortURLClip"));
  ASSERT_TRUE(tap(t.stage, "buzzButton"));
  EXPECT_EQ(t.links.opened.back(), "https://buzz.example/buzz/post?url=http%3A%2F%2Fgoo.gl%2FKd7x");
  EXPECT_TRUE(part("buzzButton").highlightOnHover);
}

TEST_F(ShareFlow, TheSmsButtonIsOfferedOnlyWhereAProgramTakesSmsAddresses) {
  for (const bool handled : {true, false}) {
    SCOPED_TRACE(handled ? "handled" : "not handled");
    t.links.unhandled = handled ? std::vector<std::string>{} : std::vector<std::string>{"sms"};
    t.links.asked.clear();
    open();
    EXPECT_EQ(t.links.asked, std::vector<std::string>{"sms"});
    EXPECT_EQ(part("smsButton").visible, handled);
    EXPECT_EQ(tap(t.stage, "smsButton"), handled);
    EXPECT_TRUE(part("emailButton").visible);
    t.nav.popToFirst();
  }
}

TEST_F(ShareFlow, ABrowserThatStopsClosesThePanelAndTheButtonSaysWhy) {
  open();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  ASSERT_TRUE(panelShown());
  ASSERT_NE(webViews.current, nullptr);
  webViews.current->fail("Qt WebEngine stopped: its page process ended");
  EXPECT_FALSE(panelShown());
  EXPECT_EQ(webViews.current, nullptr);
  EXPECT_EQ(feedback(), "Sign-in is not available on this computer");
  t.loop.runUntilIdle();
  EXPECT_TRUE(tweets().empty());
}

TEST_F(ShareFlow, WithoutAWebViewOrASettingTheButtonsSayWhy) {
  t.context.makeWebView = [] { return std::unique_ptr<WebView>(); };
  open();
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  EXPECT_EQ(feedback(), "Sign-in is not available on this computer");
  EXPECT_FALSE(panelShown());
  t.context.makeWebView = {};
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  EXPECT_EQ(feedback(), "Sign-in is not available on this computer");
  t.nav.popToFirst();

  t.context.makeWebView = webViews.factory();
  t.context.config.set(Config::kFacebookAppId, "");
  t.context.config.set(Config::kTwitterConsumerSecret, "");
  t.context.config.set(Config::kGoogleApiKey, "");
  open();
  EXPECT_EQ(part("facebookButton").alpha, 0.5);
  EXPECT_EQ(part("twitterButton").alpha, 0.5);
  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  EXPECT_EQ(feedback(),
            "Facebook posting needs the setting facebookAppId in kadrel.conf or "
            "KADREL_FACEBOOK_APP_ID");
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  EXPECT_EQ(feedback(),
            "Twitter posting needs the setting twitterConsumerSecret in kadrel.conf or "
            "KADREL_TWITTER_CONSUMER_SECRET");
  ASSERT_TRUE(tap(t.stage, "shortURLClip"));
  EXPECT_EQ(feedback(),
            "The short address needs the setting googleApiKey in kadrel.conf or "
            "KADREL_GOOGLE_API_KEY");
  EXPECT_EQ(part("shortURLClip").alpha, 0.5);
  t.loop.runUntilIdle();
  EXPECT_EQ(webViews.made, 0);
  EXPECT_EQ(servers.received().size(), 1u);  // the first screen's shortener request alone
}

// The front end runs under the user's locale, which may be a single-byte one. Made before the
// servers and the client start their threads.
struct UnderALatin1Locale {
  SingleByteLocale locale{"de_DE.ISO-8859-1"};
};

class ShareFlowUnderALatin1Locale : protected UnderALatin1Locale, public ShareFlow {};

TEST_F(ShareFlowUnderALatin1Locale, AnAccentedAddressIsSentAsUtf8PercentEncoded) {
  ASSERT_EQ(locale.problem(), "");
  const std::string address = "https://watch.example/caf\xC3\xA9?v=Qm3xTl9";
  t.nav.push("ShareView", uploadedVideo(address, "Caf\xC3\xA9"));
  t.loop.runUntilIdle();
  ASSERT_TRUE(tap(t.stage, "twitterButton"));
  t.loop.runUntilIdle();
  walk();
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Tweet was successful posted, thank you for sharing");
  const auto updates = servers.receivedAt("/1.1/statuses/update.json");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].fields.at("status"),
            "Watch this awesome time-lapse video that I've captured in " + address);
  EXPECT_NE(updates[0].body.find("caf%C3%A9%3Fv%3DQm3xTl9"), std::string::npos) << updates[0].body;

  ASSERT_TRUE(tap(t.stage, "facebookButton"));
  walk();
  t.loop.runUntilIdle();
  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].fields.at("link"), address);
  EXPECT_NE(posts[0].body.find("link=https%3A%2F%2Fwatch.example%2Fcaf%C3%A9"), std::string::npos)
      << posts[0].body;
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
}

}  // namespace
}  // namespace kadrel
