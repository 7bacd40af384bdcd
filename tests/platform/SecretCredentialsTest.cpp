// The keyring entries on a real Secret Service, and what they answer where none runs.
#include "platform/secret/SecretCredentials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/ScopedEnvironment.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

class SecretCredentialsTest : public ::testing::Test {
 protected:
  Result<std::optional<std::string>> lookup(Credentials& store, const std::string& entry) {
    std::optional<Result<std::optional<std::string>>> answer;
    store.lookup(entry, [&](Result<std::optional<std::string>> found) { answer = found; });
    EXPECT_FALSE(answer) << "answers come later, on the loop";
    loop.runUntilIdle();
    return answer.value_or(Status::failure("no answer"));
  }
  Status store(Credentials& keyring, const std::string& entry, const std::string& secret) {
    std::optional<Status> answer;
    keyring.store(entry, secret, [&](Status stored) { answer = stored; });
    loop.runUntilIdle();
    return answer.value_or(Status::failure("no answer"));
  }
  Status remove(Credentials& keyring, const std::string& entry) {
    std::optional<Status> answer;
    keyring.remove(entry, [&](Status removed) { answer = removed; });
    loop.runUntilIdle();
    return answer.value_or(Status::failure("no answer"));
  }

  VirtualLoop loop;
};

TEST_F(SecretCredentialsTest, AnEntryIsWrittenReadAndRemovedOnTheSessionsSecretService) {
  // Items of this test alone, so that the user's own entries are never touched.
  SecretCredentials keyring(loop, "kadrel-test-" + std::to_string(getpid()));
  const Status stored = store(keyring, "youtubePassword", "s3cret pass");
  if (!stored.ok()) {
    GTEST_SKIP() << "Skipped: no Secret Service runs in this session (" << stored.error()
                 << "); .ci/run starts one";
  }
  const auto found = lookup(keyring, "youtubePassword");
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(found.value(), std::optional<std::string>("s3cret pass"));
  ASSERT_TRUE(remove(keyring, "youtubePassword").ok());
  const auto gone = lookup(keyring, "youtubePassword");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone.value(), std::nullopt);
  EXPECT_TRUE(remove(keyring, "youtubePassword").ok()) << "nothing to remove is no failure";
}

TEST_F(SecretCredentialsTest, WhereNoSecretServiceRunsEveryCallFailsWithAReason) {
  const ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kadrel-no-bus");
  const ScopedEnvironment display("DISPLAY", std::nullopt);
  SecretCredentials keyring(loop, "kadrel-test-" + std::to_string(getpid()));
  const Status stored = store(keyring, "youtubePassword", "s3cret");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("The keyring could not be used: ", 0), 0u) << stored.error();
  EXPECT_EQ(stored.error().find("s3cret"), std::string::npos);
  EXPECT_FALSE(lookup(keyring, "youtubePassword").ok());
  EXPECT_FALSE(remove(keyring, "youtubePassword").ok());
}

}  // namespace
}  // namespace kadrel
