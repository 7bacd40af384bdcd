// Staging on the records: every piece lands at the end of what its upload holds, whichever
// node writes it, and what no record holds goes after a day while a live upload stays.
#include <gtest/gtest.h>

#include <fstream>

#include "FolderVideoStore.h"
#include "GatewayRecords.h"
#include "GatewayStaging.h"
#include "VideoBytes.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string textOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GatewayStagingPieces : public ::testing::TestWithParam<VideoBytes::In> {};

TEST_P(GatewayStagingPieces, APieceSentAgainOrCutOffLeavesTheUploadAsItsRecordCountsIt) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  const VideoBytes bytes(GetParam(), dir.path());
  ASSERT_EQ(bytes.problem(), "");
  const std::unique_ptr<VideoStore> made = bytes.makeStore();
  VideoStore& store = *made;
  // Two nodes on one folder and one database.
  GatewayStaging first(store, **records, {});
  GatewayStaging second(store, **records, {});
  const auto id = first.begin("a.flv", "s1", "alice");
  ASSERT_TRUE(id.ok()) << id.error();
  // A request's piece on a node, from what the records hold now.
  const auto pieceOn = [](GatewayStaging& node, const GatewayRecords::Upload& upload) {
    const auto found = node.find(upload.id, upload.name, upload.session);
    EXPECT_TRUE(found.ok()) << found.error();
    return found ? node.receive(*found)
                 : Result<std::shared_ptr<GatewayStaging::Piece>>::failure(found.error());
  };
  const auto send = [&](GatewayStaging& node, std::string_view bytes, bool whole) {
    auto piece = pieceOn(node, *id);
    EXPECT_TRUE(piece.ok()) << piece.error();
    if (!piece) return;
    EXPECT_TRUE(node.append(**piece, bytes).ok());
    if (whole) {
      EXPECT_TRUE(node.store(**piece).ok());
    }
  };
  send(first, "abc", true);
  send(second, "DEFG", false);  // the node ended amid its piece
  send(second, "def", true);    // the client's piece once more, on the other node
  send(first, "ghi", true);
  // A piece that began before another one was counted comes too late.
  auto late = pieceOn(second, *id);
  ASSERT_TRUE(late.ok());
  send(first, "jk", true);
  ASSERT_TRUE(second.append(**late, "XX").ok());
  EXPECT_EQ(second.store(**late).error(), "The upload has ended");
  EXPECT_FALSE(first.find(id->id, "a.flv", "s1").ok()) << "the clash ended the upload";

  const auto next = first.begin("b.flv", "s1", "alice");
  ASSERT_TRUE(next.ok());
  for (const char* bytes : {"12", "345"}) {
    auto piece = pieceOn(second, *next);
    ASSERT_TRUE(piece.ok());
    ASSERT_TRUE(second.append(**piece, bytes).ok());
    ASSERT_TRUE(second.store(**piece).ok());
  }
  auto cut = pieceOn(first, *next);
  ASSERT_TRUE(cut.ok());
  ASSERT_TRUE(first.append(**cut, "6789").ok());  // never stored: not in the upload
  const Result<std::string> staged = second.close(next->id);
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(*staged, next->id + "_b.flv");
  EXPECT_EQ(bytes.read("staging/" + *staged).value_or("none"), "12345");
  EXPECT_EQ(first.staged("tmp/" + *staged, *staged).value_or(""), *staged);
  EXPECT_EQ(bytes.names("staging"), std::vector<std::string>{*staged});

  ASSERT_TRUE(store.publish(*staged, "abcdefghijk.flv").ok());
  EXPECT_EQ(bytes.read("videos/abcdefghijk.flv").value_or("none"), "12345");
  EXPECT_EQ(bytes.names("staging"), std::vector<std::string>{});
  const auto local = store.localVideo("abcdefghijk.flv");
  ASSERT_TRUE(local.ok() && local->has_value()) << local.error();
  EXPECT_EQ(textOf(**local), "12345") << "the copy served from this machine";
  EXPECT_EQ(store.localVideo("abcdefghijX.flv").value_or(std::filesystem::path("x")), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Stores, GatewayStagingPieces,
                         ::testing::Values(VideoBytes::In::Folder, VideoBytes::In::ObjectStore),
                         [](const auto& info) {
                           return info.param == VideoBytes::In::Folder ? "Folder" : "ObjectStore";
                         });

TEST(GatewayStagingSweep, FilesOfUploadsNoRecordHoldsGoAfterADayAndLiveOnesStay) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  FolderVideoStore store(dir.path());
  const fs::path folder = dir.path() / "staging";
  GatewayStaging staging(store, **records, {});
  const auto live = staging.begin("a.flv", "s1", "alice");
  ASSERT_TRUE(live.ok()) << live.error();
  auto piece = staging.receive(*live);
  ASSERT_TRUE(piece.ok()) << piece.error();
  ASSERT_TRUE(staging.append(**piece, "abc").ok());
  ASSERT_TRUE(staging.store(**piece).ok());
  const std::vector<std::string> files = {
      live->id + ".part",
      "0123456789abcdef01234567.part",
      "0123456789abcdef01234567_gone.flv",
  };
  for (std::size_t i = 1; i < files.size(); ++i) std::ofstream(folder / files[i]) << "x";
  for (const std::string& file : files) {
    ASSERT_TRUE(fs::exists(folder / file)) << file;
    fs::last_write_time(folder / file, fs::file_time_type::clock::now() - 25h);
  }
  staging.removeAbandoned();
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{files[0]}) << "the live upload stays";
  const Result<std::string> staged = staging.close(live->id);
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(textOf(folder / *staged), "abc");
}

// On the folder, the upload's file is its count: the caps see what it holds and, once closed,
// what its record took at the close; pieces keep an open upload alive without touching its
// record, and a day without one ends it.
TEST(GatewayStagingFolder, TheUploadsFileCountsForTheCapsTheCloseAndTheSweep) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  FolderVideoStore store(dir.path());
  GatewayStaging::Limits limits;
  limits.accountBytes = 10;
  limits.totalBytes = 15;
  auto now = std::chrono::system_clock::now();
  GatewayStaging staging(store, **records, limits, [&now] { return now; });
  const auto send = [&](const GatewayRecords::Upload& upload, std::string_view bytes) {
    auto piece = staging.receive(upload);
    if (!piece) return piece.error();
    if (Status appended = staging.append(**piece, bytes); !appended) return appended.error();
    const Status stored = staging.store(**piece);
    return stored ? std::string("stored") : stored.error();
  };
  const auto alice = staging.begin("a.flv", "s1", "alice");
  const auto more = staging.begin("b.flv", "s1", "alice");
  const auto bob = staging.begin("c.flv", "s2", "bob");
  ASSERT_TRUE(alice.ok() && more.ok() && bob.ok());
  EXPECT_EQ(send(*alice, "abc"), "stored");
  EXPECT_EQ(send(*alice, "def"), "stored");
  EXPECT_EQ(send(*more, "12345"),
            "This account's unpublished uploads are at their limit of 10 bytes");
  EXPECT_EQ(send(*bob, "1234"), "stored");
  const Result<std::string> staged = staging.close(alice->id);
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(textOf(dir.path() / "staging" / *staged), "abcdef");
  EXPECT_EQ(send(*bob, "123456"), "The gateway's staging space is full; try again later")
      << "the closed upload's 6 bytes count";

  const auto another = staging.begin("d.flv", "s2", "bob");
  ASSERT_TRUE(another.ok());
  EXPECT_EQ(send(*another, "xy"), "stored");
  now += 25h;
  const fs::path file = dir.path() / "staging" / (another->id + ".part");
  fs::last_write_time(file, fs::file_time_type::clock::now() + 25h);
  staging.removeAbandoned();
  EXPECT_TRUE(staging.find(another->id, "d.flv", "s2").ok()) << "a piece came within the day";
  fs::last_write_time(file, fs::file_time_type::clock::now() - 1h);
  staging.removeAbandoned();
  EXPECT_FALSE(staging.find(another->id, "d.flv", "s2").ok());
  EXPECT_FALSE(fs::exists(file));
}

// A piece too large to be held until it is whole goes to the file as it comes; cut off, it
// takes its bytes back, and the next piece follows the last one stored.
TEST(GatewayStagingFolder, ALargePieceCutOffLeavesNothingOfItself) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  FolderVideoStore store(dir.path());
  GatewayStaging staging(store, **records, {});
  const auto upload = staging.begin("a.flv", "s1", "alice");
  ASSERT_TRUE(upload.ok()) << upload.error();
  const fs::path file = dir.path() / "staging" / (upload->id + ".part");
  const auto piece = [&] {
    auto received = staging.receive(*upload);
    EXPECT_TRUE(received.ok()) << received.error();
    return received.value_or(nullptr);
  };
  auto first = piece();
  ASSERT_TRUE(staging.append(*first, "abc").ok());
  ASSERT_TRUE(staging.store(*first).ok());
  auto cut = piece();
  const std::string chunk(100000, 'x');
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(staging.append(*cut, chunk).ok());
  EXPECT_EQ(fs::file_size(file), 3u + 3000000u) << "written as it came";
  cut.reset();
  EXPECT_EQ(fs::file_size(file), 3u);
  auto next = piece();
  ASSERT_TRUE(staging.append(*next, "def").ok());
  ASSERT_TRUE(staging.store(*next).ok());
  const Result<std::string> staged = staging.close(upload->id);
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(textOf(dir.path() / "staging" / *staged), "abcdef");
}

}  // namespace
}  // namespace kadrel
