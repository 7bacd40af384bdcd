// The gateway's records, the same cases on each engine: SQLite in the data folder and a
// throwaway PostgreSQL server. Two opens of the same store stand for two nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "GatewayRecords.h"
#include "PostgresDatabase.h"
#include "PostgresServer.h"
#include "SqliteDatabase.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

enum class Engine { Sqlite, Postgres };

void PrintTo(Engine engine, std::ostream* out) {
  *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}

class GatewayRecordsTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    if (GetParam() == Engine::Postgres) {
      postgres = std::make_unique<PostgresServer>();
      ASSERT_TRUE(postgres->started()) << postgres->problem();
    }
  }
  // One node's records on the test's store.
  std::unique_ptr<GatewayRecords> node() {
    auto records = GatewayRecords::open(address(), dir.path());
    EXPECT_TRUE(records.ok()) << records.error();
    return records ? std::move(*records) : nullptr;
  }
  std::string address() const { return postgres ? postgres->address() : std::string(); }
  // The engine itself, under the records.
  std::unique_ptr<SqlDatabase> database() {
    if (postgres) {
      auto opened = PostgresDatabase::open(postgres->address());
      return opened ? std::move(*opened) : nullptr;
    }
    auto opened = SqliteDatabase::open(dir.path() / "gateway.sqlite");
    return opened ? std::move(*opened) : nullptr;
  }

  TempDir dir;
  std::unique_ptr<PostgresServer> postgres;
};

TEST_P(GatewayRecordsTest, TheSchemaIsMadeOnceAndANewerOneIsRefused) {
  ASSERT_TRUE(node()->putAccount("alice", "hash-a").ok());
  // A second node, or the same one started again, finds the records as they were.
  const auto second = node();
  EXPECT_EQ(second->schemaVersion().value_or(-1), 1);
  EXPECT_EQ(second->accountHash("alice").value_or({}), std::optional<std::string>("hash-a"));
  const auto versions = database()->run("SELECT version FROM kadrel_schema", {});
  ASSERT_TRUE(versions.ok()) << versions.error();
  EXPECT_EQ(versions->size(), 1u) << "migrated once";

  ASSERT_TRUE(database()->run("INSERT INTO kadrel_schema (version) VALUES ($1)", {"7"}).ok());
  const auto newer = GatewayRecords::open(address(), dir.path());
  EXPECT_EQ(newer.error(), "The records are of a newer gateway (schema 7; this one knows up to 1)");
}

TEST_P(GatewayRecordsTest, TheAccountsFileIsImportedOnceAndLaterChangesWin) {
  std::ofstream(dir.path() / "accounts") << "alice:hash-a\nbob:hash-b\nbroken line\n:nameless\n";
  auto records = node();
  EXPECT_EQ(records->accountHash("alice").value_or({}), std::optional<std::string>("hash-a"));
  EXPECT_EQ(records->accountHash("bob").value_or({}), std::optional<std::string>("hash-b"));
  EXPECT_EQ(records->accountHash("broken line").value_or({"?"}), std::nullopt);
  ASSERT_TRUE(records->putAccount("alice", "hash-new").ok());
  std::ofstream(dir.path() / "accounts") << "alice:hash-a\ncarol:hash-c\n";
  records = node();
  EXPECT_EQ(records->accountHash("alice").value_or({}), std::optional<std::string>("hash-new"));
  EXPECT_EQ(records->accountHash("carol").value_or({"?"}), std::nullopt) << "imported once only";
  EXPECT_EQ(records->someAccountHash().value_or({}), std::optional<std::string>("hash-new"));
}

TEST_P(GatewayRecordsTest, SessionsSecretsAndFailedLoginsAreTheSameOnEveryNode) {
  const auto a = node();
  const auto b = node();
  EXPECT_EQ(a->sharedSecret("session key", "from a").value_or(""), "from a");
  EXPECT_EQ(b->sharedSecret("session key", "from b").value_or(""), "from a") << "the first wins";

  ASSERT_TRUE(a->putSession("s1", {"alice", "d1", 1000}).ok());
  // Texts go as bound values, never as statements: quotes and placeholders stay texts.
  const std::string odd = "caf\xC3\xA9 '); DROP TABLE sessions; -- $1 ?1";
  ASSERT_TRUE(a->putSession(odd, {odd, odd, 1500}).ok());
  EXPECT_EQ(b->session(odd).value_or({}).value_or(GatewayRecords::Session{}).account, odd);
  ASSERT_TRUE(a->putSession("s2", {"bob", "d2", 2000}).ok());
  EXPECT_FALSE(b->putSession("s1", {"mallory", "dx", 3000}).ok()) << "an id is never taken over";
  const auto seen = b->session("s1");
  ASSERT_TRUE(seen.ok() && seen->has_value()) << seen.error();
  EXPECT_EQ((*seen)->account, "alice");
  EXPECT_EQ((*seen)->digest, "d1");
  EXPECT_EQ((*seen)->openedSeconds, 1000);
  ASSERT_TRUE(b->removeSessionsOpenedBefore(2000).ok());
  EXPECT_FALSE(a->session("s1").value_or({})) << "expired";
  EXPECT_TRUE(a->session("s2").value_or({})) << "opened at the limit stays";

  for (std::int64_t t : {10, 20, 30}) ASSERT_TRUE((t == 20 ? b : a)->countFailure("alice", t).ok());
  ASSERT_TRUE(b->countFailure("10.0.0.1", 15).ok());
  const auto counted = b->failures("alice");
  ASSERT_TRUE(counted.ok()) << counted.error();
  EXPECT_EQ(counted->count, 3);
  EXPECT_EQ(counted->lastSeconds, 30);
  ASSERT_TRUE(a->forgetFailuresBefore(20).ok());
  EXPECT_EQ(a->failures("10.0.0.1").value_or({9, 9}).count, 0) << "forgotten";
  ASSERT_TRUE(a->clearFailures("alice").ok());
  EXPECT_EQ(b->failures("alice").value_or({9, 9}).count, 0);
}

TEST_P(GatewayRecordsTest, APieceCountsOnlyAtTheOffsetTheUploadHoldsAndAClosedUploadTakesNone) {
  const auto a = node();
  const auto b = node();
  ASSERT_TRUE(a->beginUpload({"u1", "sunset.flv", "s1", "alice", 0, 0, 100, ""}).ok());
  // Nodes racing with pieces at the offset each read: one of each race counts.
  constexpr int kThreads = 8;
  constexpr int kPieces = 25;
  std::vector<std::vector<std::uint32_t>> numbers(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      GatewayRecords& records = t % 2 ? *a : *b;
      for (int i = 0; i < kPieces; ++i) {
        const auto read = records.upload("u1");
        if (!read.ok() || !read->has_value()) continue;
        const auto piece = records.addPiece("u1", (*read)->bytes, 100000, 200 + i);
        if (piece.ok() && piece->has_value()) numbers[t].push_back(**piece);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<std::uint32_t> all;
  for (const auto& some : numbers) all.insert(all.end(), some.begin(), some.end());
  std::sort(all.begin(), all.end());
  ASSERT_GE(all.size(), static_cast<std::size_t>(kPieces));
  std::vector<std::uint32_t> expected(all.size());
  for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(all, expected);
  const auto open = b->upload("u1");
  ASSERT_TRUE(open.ok() && open->has_value()) << open.error();
  EXPECT_EQ((*open)->bytes, 100000ull * all.size());
  EXPECT_EQ((*open)->pieces, static_cast<std::uint32_t>(all.size()));
  EXPECT_EQ((*open)->stagedName, "");
  EXPECT_EQ(a->addPiece("u1", 0, 5, 250).value_or(0), std::nullopt) << "a piece sent again";
  EXPECT_EQ(b->upload("u1").value_or({})->bytes, 100000ull * all.size());

  EXPECT_EQ(a->closeUpload("u1", "u1_sunset.flv", 300).value_or(false), true);
  EXPECT_EQ(b->closeUpload("u1", "u1_other.flv", 301).value_or(true), false) << "closed once";
  EXPECT_EQ(b->addPiece("u1", 100000ull * all.size(), 5, 302).value_or(0), std::nullopt)
      << "a closed upload takes none";
  EXPECT_EQ(a->addPiece("nope", 0, 5, 302).value_or(0), std::nullopt);
  const auto staged = b->stagedUpload("u1_sunset.flv");
  ASSERT_TRUE(staged.ok() && staged->has_value());
  EXPECT_EQ((*staged)->id, "u1");
  EXPECT_EQ((*staged)->touchedSeconds, 300);

  ASSERT_TRUE(a->beginUpload({"u2", "old.flv", "s1", "alice", 0, 0, 50, ""}).ok());
  const auto old = b->uploadsTouchedBefore(300);
  ASSERT_TRUE(old.ok());
  ASSERT_EQ(old->size(), 1u);
  EXPECT_EQ(old->front().id, "u2");
  ASSERT_TRUE(b->removeUpload("u2").ok());
  EXPECT_FALSE(a->upload("u2").value_or({})) << "removed";
}

INSTANTIATE_TEST_SUITE_P(Engines, GatewayRecordsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), [](const auto& info) {
                           return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

TEST(GatewayRecords, AnAddressOfAnotherKindOrAnUnreachableServerIsRefused) {
  TempDir dir;
  EXPECT_EQ(GatewayRecords::open("mysql://x/y", dir.path()).error(),
            "--database takes postgresql://HOST:PORT/DATABASE");
  const auto unreachable = GatewayRecords::open(
      "postgresql:///postgres?host=" + (dir.path() / "none").string(), dir.path());
  EXPECT_EQ(unreachable.error().rfind("The records database cannot be reached: ", 0), 0u)
      << unreachable.error();
}

}  // namespace
}  // namespace kadrel
