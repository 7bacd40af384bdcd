// kadrel-cli share in-process, over real HTTP against the local servers that play the OAuth
// provider, the Graph API and the shortener (they check every signature they receive), with the
// sign-in's last address pasted on standard input.
#include <gtest/gtest.h>

#include <sstream>

#include "SocialServers.h"
#include "cli/Cli.h"
#include "platform/Files.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {

namespace {

constexpr const char* kVideoUrl = "https://watch.example/watch?v=Qm3xTl9";
constexpr const char* kMessage =
    "Watch this awesome time-lapse video that I've captured in "
    "https://watch.example/watch?v=Qm3xTl9";
constexpr const char* kShortMessage =
    "Watch this awesome time-lapse video that I've captured in http://goo.gl/Kd7x";
constexpr const char* kApiKey = "AIzaSyD-0123456789abcdefghijklmnopqrst_";

struct ShareRun {
  int status;
  std::string out;
  std::string err;
};

// An uploaded video in the media folder, every service pointed at the local servers through the
// environment, and the consumer key in kadrel.conf.
class ShareCommandTest : public ::testing::Test {
 protected:
  ShareCommandTest() { prepareHome(); }

  void prepareHome() {
    EXPECT_TRUE(files.write(video, "FLV").ok());
    describe(kVideoUrl);
    EXPECT_TRUE(
        files
            .write(home.path() / "private" / "kadrel.conf",
                   std::string("twitterConsumerKey = ") + SocialServers::kConsumerKey + "\n")
            .ok());
  }

  void describe(const std::string& url) {
    EXPECT_TRUE(files
                    .write(home.path() / "Kadrel" / "harbour.xml",
                           "<KadrelDescriptor><filename>harbour.flv</filename><uploadinfo>"
                           "<title>Harbour at dawn</title><description>Boats leaving &amp; "
                           "gulls</description><url>" +
                               url + "</url></uploadinfo></KadrelDescriptor>")
                    .ok());
  }

  ShareRun run(std::vector<std::string> args, const std::string& input, bool terminal = false) {
    args.insert(args.begin(), {"share", video.string()});
    args.insert(args.end(), {"--private-dir", (home.path() / "private").string()});
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Console console{out, err, false, in, terminal};
    const int status = cli::run(args, console);
    return {status, out.str(), err.str()};
  }

  // Where the provider's pages lead a browser from address, redirect by redirect.
  std::string browserEndsOn(std::string address) const {
    for (std::string next = servers.redirectOf(address); !next.empty();
         next = servers.redirectOf(next)) {
      address = next;
    }
    return address;
  }

  std::vector<std::string> tweets() const {
    std::vector<std::string> sent;
    for (const auto& request : servers.receivedAt("/1.1/statuses/update.json")) {
      sent.push_back(request.fields.at("status"));
    }
    return sent;
  }

  // No secret of the consumer, the request or the user is ever shown.
  static void expectNoSecretIn(const ShareRun& run) {
    for (const char* secret : {SocialServers::kConsumerSecret, SocialServers::kRequestSecret,
                               SocialServers::kAccessToken, SocialServers::kAccessSecret,
                               SocialServers::kFacebookToken, kApiKey}) {
      EXPECT_EQ((run.out + run.err).find(secret), std::string::npos) << secret;
    }
  }

  SocialServers servers;
  const std::string base = servers.base();
  const std::string callback =
      base + "callback?oauth_token=req-token-1&oauth_verifier=" + SocialServers::kVerifier;
  const std::string facebookEnd =
      base + "connect/login_success.html#access_token=" + SocialServers::kFacebookToken +
      "&expires_in=0";
  Files files;
  TempDir home;
  std::filesystem::path video = home.path() / "Kadrel" / "harbour.flv";
  ScopedEnvironment oauth{"KADREL_TWITTER_OAUTH", base};
  ScopedEnvironment api{"KADREL_TWITTER_API", base};
  ScopedEnvironment key{"KADREL_TWITTER_CONSUMER_KEY", std::nullopt};
  ScopedEnvironment secret{"KADREL_TWITTER_CONSUMER_SECRET", SocialServers::kConsumerSecret};
  ScopedEnvironment appId{"KADREL_FACEBOOK_APP_ID", SocialServers::kAppId};
  ScopedEnvironment dialog{"KADREL_FACEBOOK_DIALOG", base};
  ScopedEnvironment graph{"KADREL_FACEBOOK_GRAPH", base};
  ScopedEnvironment proxy{"KADREL_SHORTENER_PROXY", base + "googleUrlShortenerProxy.php"};
  ScopedEnvironment apiKey{"KADREL_GOOGLE_API_KEY", kApiKey};
};

TEST_F(ShareCommandTest, AWholeTweet) {
  const ShareRun share = run({"--twitter"}, callback + "\n");
  ASSERT_EQ(share.status, 0) << share.err;
  const std::string authorize = base + "oauth/authorize?oauth_token=req-token-1";
  EXPECT_EQ(share.out,
            "Requesting authorization to post a Tweet ...\n"
            "Open this address in any browser and sign in:\n" +
                authorize +
                "\n"
                "Authorization process completed, tweeting the share message ...\n"
                "Posting the tweet message ...\n"
                "Tweet was successful posted, thank you for sharing\n");
  EXPECT_EQ(share.err, "");
  EXPECT_EQ(tweets(), std::vector<std::string>{kMessage});
  std::vector<std::string> paths;
  for (const auto& request : servers.received()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/oauth/request_token", "/oauth/access_token",
                                             "/1.1/statuses/update.json"}));
  EXPECT_TRUE(servers.refusals().empty()) << servers.refusals().front();
  expectNoSecretIn(share);
  // The address printed is the one the provider's sign-in starts from.
  EXPECT_EQ(browserEndsOn(authorize), callback);
}

TEST_F(ShareCommandTest, AWholeWallPost) {
  const ShareRun share = run({"--facebook"}, facebookEnd + "\n");
  ASSERT_EQ(share.status, 0) << share.err;
  const std::string start =
      "Requesting authorization to post on Facebook ...\n"
      "Open this address in any browser and sign in:\n";
  ASSERT_TRUE(share.out.starts_with(start + base + "dialog/oauth?")) << share.out;
  const std::string dialogAddress =
      share.out.substr(start.size(), share.out.find('\n', start.size()) - start.size());
  EXPECT_EQ(share.out.substr(start.size() + dialogAddress.size()),
            "\n"
            "Authorization process completed, posting the share message ...\n"
            "Posting the message on your facebook wall ...\n"
            "Your message was successful posted, thank you for sharing\n");
  EXPECT_EQ(share.err, "");
  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 1u);
  const SocialServers::Fields expected = {{"name", "Harbour at dawn"},
                                          {"description", "Boats leaving & gulls"},
                                          {"message", kMessage},
                                          {"link", kVideoUrl},
                                          {"access_token", SocialServers::kFacebookToken}};
  EXPECT_EQ(posts[0].fields, expected);
  expectNoSecretIn(share);
  // The dialog, asked with this application id, permission and redirect, gives the token.
  EXPECT_EQ(browserEndsOn(dialogAddress), facebookEnd);
}

TEST_F(ShareCommandTest, OnATerminalItSaysWhatToPaste) {
  const ShareRun share = run({"--facebook"}, facebookEnd + "\n", true);
  EXPECT_EQ(share.status, 0) << share.err;
  EXPECT_EQ(share.err, "Then paste here the address the browser ended on, and press Enter:\n");
  EXPECT_NE(share.out.find("Open this address in any browser and sign in:\n"), std::string::npos);
}

TEST_F(ShareCommandTest, APastedAddressWithoutItsVerifierOrTokenPostsNothing) {
  const std::string paste = "; paste the address the browser ended on after the sign-in\n";
  struct Case {
    const char* what;
    const char* service;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"nothing after the marker", "--twitter",
       base + "callback?oauth_token=req-token-1&oauth_verifier=\n",
       "The address has no oauth_verifier" + paste},
      {"the authorize page", "--twitter", base + "oauth/authorize?oauth_token=req-token-1\n",
       "The address has no oauth_verifier" + paste},
      // What follows the marker belongs to the verifier, which the provider then refuses.
      {"the verifier not last", "--twitter",
       base + "callback?oauth_verifier=" + SocialServers::kVerifier + "&oauth_token=req-token-1\n",
       "Twitter answered 401: \n"},
      {"no input", "--twitter", "", "No address was pasted\n"},
      {"no token", "--facebook", base + "connect/login_success.html#expires_in=0\n",
       "The address has no access_token" + paste},
      {"another page", "--facebook", base + "dialog/oauth#access_token=fb-token-1\n",
       "The address has no access_token" + paste},
      {"a refusal", "--facebook",
       base + "connect/login_success.html?error=access_denied&error_description=bad+dialog\n",
       "Facebook did not sign you in: access_denied: bad dialog\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ShareRun share = run({c.service}, c.input);
    EXPECT_EQ(share.status, 1);
    EXPECT_EQ(share.err, "kadrel-cli share: " + c.err);
  }
  EXPECT_TRUE(tweets().empty());
  EXPECT_TRUE(servers.receivedAt("/me/feed/").empty());
  // Only the verifier that was not last reached the provider, who refused it.
  EXPECT_EQ(servers.receivedAt("/oauth/access_token").size(), 1u);
  EXPECT_EQ(servers.refusals(),
            std::vector<std::string>{"wrong verifier v3r1f13r&oauth_token=req-token-1"});
}

TEST_F(ShareCommandTest, WhatAProviderSaysIsShownWithoutSecretsOrControlCharacters) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* service;
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"a token answer without its key", [this] { servers.setRequestTokenOmits("oauth_token"); },
       "--twitter", callback,
       "Twitter answered 200: oauth_token_secret=***&oauth_callback_confirmed=true"},
      {"a token answer that moves the cursor and names a window",
       [this] {
         servers.setRequestTokenBody(
             "\x1B[2J\x1B]0;owned\x07"
             "Denied\r\nX: 1");
       },
       "--twitter", callback, "Twitter answered 200: \\x1B[2J\\x1B]0;owned\\x07Denied\\r\\nX: 1"},
      {"a refusal with escapes in the pasted address", [] {}, "--facebook",
       base + "connect/login_success.html?error=access_denied&error_description=%1B%5B31mred\n",
       "Facebook did not sign you in: access_denied: \\x1B[31mred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    const ShareRun share = run({c.service}, c.input);
    EXPECT_EQ(share.status, 1);
    EXPECT_EQ(share.err, "kadrel-cli share: " + c.err + "\n");
    expectNoSecretIn(share);
    EXPECT_EQ(share.out.find('\x1B'), std::string::npos);
  }
  EXPECT_EQ(servers.refusals(), std::vector<std::string>{});
}

TEST_F(ShareCommandTest, AMessageOf141CharactersIsTweetedAsItsFirst140) {
  const ShareRun share = run({"--twitter", "--message", std::string(140, 'x') + "y"}, callback);
  EXPECT_EQ(share.status, 0) << share.err;
  EXPECT_EQ(tweets(), std::vector<std::string>{std::string(140, 'x')});
}

TEST_F(ShareCommandTest, TheShortAddressGoesInTheMessageAndTheWallPostLinksTheFullOne) {
  ASSERT_EQ(run({"--twitter", "--short"}, callback).status, 0);
  ASSERT_EQ(run({"--facebook", "--short"}, facebookEnd).status, 0);
  // A message of one's own has its first full address switched, as on the share screen.
  ASSERT_EQ(run({"--twitter", "--short", "--message",
                 std::string("See ") + kVideoUrl + " or " + kVideoUrl},
                callback)
                .status,
            0);
  EXPECT_EQ(tweets(), (std::vector<std::string>{
                          kShortMessage,
                          std::string("See ") + SocialServers::kShortUrl + " or " + kVideoUrl}));
  const auto posts = servers.receivedAt("/me/feed/");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].fields.at("message"), kShortMessage);
  EXPECT_EQ(posts[0].fields.at("link"), kVideoUrl);
  const auto asked = servers.receivedAt("/googleUrlShortenerProxy.php");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].fields.at("longUrl"), kVideoUrl);
  EXPECT_EQ(asked[0].fields.at("key"), kApiKey);

  servers.setShortenerFails(true);
  const ShareRun failed = run({"--twitter", "--short"}, callback);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "kadrel-cli share: The shortener answered 500 with no short address\n");
  EXPECT_EQ(tweets().size(), 2u);
}

TEST_F(ShareCommandTest, AVideoWithoutAnAddressOrASettingIsRefusedBeforeAnythingIsSent) {
  const std::filesystem::path descriptor = home.path() / "Kadrel" / "harbour.xml";
  const std::filesystem::path conf = home.path() / "private" / "kadrel.conf";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* unset;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"no address",
       [this] { describe(""); },
       nullptr,
       {"--twitter"},
       "This video has not been uploaded yet"},
      {"no descriptor",
       [&] { ASSERT_TRUE(files.remove(descriptor).ok()); },
       nullptr,
       {"--facebook"},
       "This video has not been uploaded yet"},
      {"no video",
       [this] { ASSERT_TRUE(files.remove(video).ok()); },
       nullptr,
       {"--twitter"},
       "There is no video at " + video.string()},
      {"no consumer key",
       [&] { ASSERT_TRUE(files.remove(conf).ok()); },
       nullptr,
       {"--twitter"},
       "Twitter posting needs the setting twitterConsumerKey in kadrel.conf or "
       "KADREL_TWITTER_CONSUMER_KEY"},
      {"no application id",
       [] {},
       "KADREL_FACEBOOK_APP_ID",
       {"--facebook"},
       "Facebook posting needs the setting facebookAppId in kadrel.conf or "
       "KADREL_FACEBOOK_APP_ID"},
      {"no API key",
       [] {},
       "KADREL_GOOGLE_API_KEY",
       {"--twitter", "--short"},
       "The short address needs the setting googleApiKey in kadrel.conf or "
       "KADREL_GOOGLE_API_KEY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepareHome();
    c.make();
    std::optional<ScopedEnvironment> unset;
    if (c.unset) unset.emplace(c.unset, std::nullopt);
    const ShareRun share = run(c.args, callback);
    EXPECT_EQ(share.status, 1);
    EXPECT_EQ(share.err, "kadrel-cli share: " + c.err + "\n");
    EXPECT_EQ(share.out, "");
  }
  EXPECT_TRUE(servers.received().empty());
}

TEST_F(ShareCommandTest, ARefusedSignatureOrAnUnreachableProviderIsStatusOne) {
  {
    ScopedEnvironment wrong("KADREL_TWITTER_CONSUMER_SECRET", std::string(43, 'w'));
    const ShareRun share = run({"--twitter"}, callback);
    EXPECT_EQ(share.status, 1);
    EXPECT_EQ(share.out,
              "Requesting authorization to post a Tweet ...\n"
              "Twitter did not authorize this request\n");
    EXPECT_EQ(share.err, "kadrel-cli share: Twitter answered 401: \n");
    EXPECT_EQ(share.out.find(std::string(43, 'w')), std::string::npos);
  }
  ASSERT_EQ(servers.refusals().size(), 1u);
  EXPECT_TRUE(servers.refusals()[0].starts_with("/oauth/request_token: bad signature"));
  {
    // Nothing listens on port 1.
    ScopedEnvironment away("KADREL_TWITTER_OAUTH", "http://127.0.0.1:1/");
    const ShareRun share = run({"--twitter"}, callback);
    EXPECT_EQ(share.status, 1);
    EXPECT_TRUE(share.err.starts_with("kadrel-cli share: Twitter could not be reached: "))
        << share.err;
    expectNoSecretIn(share);
  }
  {
    ScopedEnvironment away("KADREL_FACEBOOK_GRAPH", "http://127.0.0.1:1/");
    const ShareRun share = run({"--facebook"}, facebookEnd);
    EXPECT_EQ(share.status, 1);
    EXPECT_TRUE(share.out.ends_with("A error ocurred and your message could not be posted\n"))
        << share.out;
    EXPECT_NE(share.err.find("kadrel-cli share: "), std::string::npos);
    expectNoSecretIn(share);
  }
  EXPECT_TRUE(tweets().empty());
}

TEST_F(ShareCommandTest, WrongUseIsStatusTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "Give --twitter or --facebook"},
      {{"--twitter", "--facebook"}, "excludes"},
  };
  for (const auto& c : cases) {
    const ShareRun share = run(c.args, callback);
    EXPECT_EQ(share.status, 2);
    EXPECT_NE(share.err.find(c.message), std::string::npos) << share.err;
  }
  EXPECT_TRUE(servers.received().empty());
}

}  // namespace

}  // namespace kadrel::cli
