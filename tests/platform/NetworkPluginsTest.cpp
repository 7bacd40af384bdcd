// HTTP and the keyring reached through their plugins: loaded at the first use, answering what was
// asked while they loaded, and saying plainly where they are missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <optional>

#include "platform/PluginCredentials.h"
#include "platform/PluginHttpClient.h"
#include "platform/PluginObjectStore.h"
#include "support/LocalSite.h"
#include "support/TestApp.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

struct Answers {
  void send(HttpClient& client, const std::string& url) {
    client.send(HttpRequest::get(url), [this](HttpAnswer answer) { got.push_back(answer); });
  }
  std::vector<HttpAnswer> got;
};

TEST(PluginHttpClientTest, RequestsSentWhileThePluginLoadsAreAnsweredByItsClient) {
  LocalSite site([](httplib::Server& server, const std::string&) {
    server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("hi", "text/plain");
    });
  });
  VirtualLoop loop;
  PluginHttpClient client(loop);
  // Requests side by side may end in any order.
  std::map<std::string, HttpAnswer> answers;
  const auto send = [&](const std::string& path) {
    client.send(HttpRequest::get(site.base() + path),
                [&answers, path](HttpAnswer answer) { answers[path] = answer; });
  };
  send("hello");
  send("missing");
  EXPECT_TRUE(answers.empty()) << "answers come later, on the loop";
  loop.runUntilIdle();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers["hello"].status, 200);
  EXPECT_EQ(answers["hello"].body, "hi");
  EXPECT_EQ(answers["missing"].status, 404);

  answers.clear();
  send("hello");
  EXPECT_TRUE(answers.empty()) << "a loaded plugin still answers later";
  loop.runUntilIdle();
  EXPECT_EQ(answers["hello"].body, "hi");
}

TEST(PluginHttpClientTest, WithoutThePluginEveryRequestEndsLaterSayingWhatIsMissing) {
  TempDir empty;
  VirtualLoop loop;
  PluginHttpClient client(loop, {empty.path()});
  Answers answers;
  const std::string expected = "HTTP support is not installed: no kadrel-http-curl.so in " +
                               empty.path().string() + " (set KADREL_PLUGIN_DIR to its folder)";
  for (int request = 0; request < 2; ++request) {
    answers.send(client, "http://127.0.0.1:9/");
    EXPECT_EQ(answers.got.size(), static_cast<std::size_t>(request)) << "never inside send()";
    loop.runUntilIdle();
    ASSERT_EQ(answers.got.size(), static_cast<std::size_t>(request + 1));
    const HttpAnswer& answer = answers.got.back();
    EXPECT_FALSE(answer.delivered);
    EXPECT_EQ(answer.errorCode, -3);
    EXPECT_EQ(answer.reason, expected);
  }
}

TEST(PluginObjectStoreTest, WithoutThePluginEveryCallFailsSayingWhatIsMissing) {
  TempDir empty;
  ObjectStoreAddress address;
  address.endpoint = "http://127.0.0.1:9";
  address.bucket = "frames";
  PluginObjectStore store(address, {"KEY", "SECRET"}, {empty.path()});
  const std::string expected = "Object store support is not installed: no kadrel-http-curl.so in " +
                               empty.path().string() + " (set KADREL_PLUGIN_DIR to its folder)";
  EXPECT_EQ(store.put("frame", "bytes").error(), expected);
  EXPECT_EQ(store.head("frame").error(), expected);
  EXPECT_EQ(store.list("").error(), expected);
}

TEST(PluginHttpClientTest, DestroyedWhileThePluginLoadsItNeverAnswers) {
  VirtualLoop loop;
  bool answered = false;
  {
    PluginHttpClient client(loop);
    client.send(HttpRequest::get("http://127.0.0.1:9/"), [&](HttpAnswer) { answered = true; });
  }
  loop.runUntilIdle();
  EXPECT_FALSE(answered);
}

class PluginCredentialsTest : public ::testing::Test {
 protected:
  // The three calls in turn, each answered before the next: the answers' failures (or ""), and
  // what the lookup found.
  struct KeyringAnswers {
    std::vector<std::string> failures;
    std::optional<std::string> found;
  };
  KeyringAnswers storeLookUpRemove(Credentials& keyring) {
    std::vector<std::string> failures;
    std::optional<std::string> found;
    bool answered = false;
    keyring.store("youtubePassword", "s3cret pass", [&](Status stored) {
      answered = true;
      failures.push_back(stored.error());
    });
    EXPECT_FALSE(answered) << "answers come later, on the loop";
    loop.runUntilIdle();
    keyring.lookup("youtubePassword", [&](Result<std::optional<std::string>> secret) {
      failures.push_back(secret.error());
      if (secret) found = *secret;
    });
    EXPECT_EQ(failures.size(), 1u) << "answers come later, on the loop";
    loop.runUntilIdle();
    keyring.remove("youtubePassword", [&](Status removed) { failures.push_back(removed.error()); });
    EXPECT_EQ(failures.size(), 2u) << "answers come later, on the loop";
    loop.runUntilIdle();
    return {failures, found};
  }

  VirtualLoop loop;
};

TEST_F(PluginCredentialsTest, TheKeyringOfThePluginKeepsAnEntry) {
  // Items of this test alone, so that the user's own entries are never touched.
  PluginCredentials keyring(loop, "kadrel-test-" + std::to_string(getpid()));
  const auto [failures, found] = storeLookUpRemove(keyring);
  ASSERT_EQ(failures.size(), 3u);
  if (!failures[0].empty()) {
    GTEST_SKIP() << "Skipped: no Secret Service runs in this session (" << failures[0]
                 << "); .ci/run starts one";
  }
  EXPECT_EQ(failures, std::vector<std::string>(3, ""));
  EXPECT_EQ(found, "s3cret pass");
}

TEST_F(PluginCredentialsTest, WithoutThePluginEveryCallFailsSayingWhatIsMissing) {
  TempDir empty;
  PluginCredentials keyring(loop, "kadrel-test", {empty.path()});
  const std::string expected = "Keyring support is not installed: no kadrel-keyring-secret.so in " +
                               empty.path().string() + " (set KADREL_PLUGIN_DIR to its folder)";
  EXPECT_EQ(storeLookUpRemove(keyring).failures, std::vector<std::string>(3, expected));
}

}  // namespace
}  // namespace kadrel
