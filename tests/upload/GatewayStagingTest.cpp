// Staging on the records: every piece lands at the offset its upload's record holds, whichever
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

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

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

}  // namespace
}  // namespace kadrel
