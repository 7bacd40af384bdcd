// Staging on the records: files that no record holds any more go after a day, whichever node
// left them; the pieces of a live upload stay however old.
#include <gtest/gtest.h>

#include <fstream>

#include "GatewayRecords.h"
#include "GatewayStaging.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(GatewayStagingSweep, FilesOfUploadsNoRecordHoldsGoAfterADayAndLiveOnesStay) {
  TempDir dir;
  auto records = GatewayRecords::open("", dir.path());
  ASSERT_TRUE(records.ok()) << records.error();
  const fs::path folder = dir.path() / "staging";
  GatewayStaging staging(folder, **records, {});
  const Result<std::string> live = staging.begin("a.flv", "s1", "alice");
  ASSERT_TRUE(live.ok()) << live.error();
  ASSERT_TRUE(staging.append(*live, "abc", 3).ok());
  ASSERT_TRUE(staging.flush(*live).ok());
  const std::vector<std::string> files = {
      *live + ".000000.piece",
      "0123456789abcdef01234567.000000.piece",
      "0123456789abcdef01234567.0123456789abcdef01234567.part",
      "0123456789abcdef01234567.part",
  };
  for (std::size_t i = 1; i < files.size(); ++i) std::ofstream(folder / files[i]) << "x";
  for (const std::string& file : files) {
    ASSERT_TRUE(fs::exists(folder / file)) << file;
    fs::last_write_time(folder / file, fs::file_time_type::clock::now() - 25h);
  }
  staging.removeAbandoned();
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{files[0]}) << "the live upload's piece stays";
  const Result<std::string> staged = staging.close(*live);
  ASSERT_TRUE(staged.ok()) << staged.error();
  std::ifstream joined(folder / *staged);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(joined), {}), "abc");
}

}  // namespace
}  // namespace kadrel
