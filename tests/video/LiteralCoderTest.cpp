/*
 * Checks that the literal coder makes valid zlib streams, about as small as libdeflate's level 1
 * makes them, and writes nothing when the room is too small. literalStream makes a stream and
 * inflated reads it back with zlib. The last test uses literalStream as a yardstick:
 * BlockCompressor took the literal path if its bytes equal that stream, which needs the coder to
 * give the same bytes for the same input.
 */
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "video/BlockCompressor.h"
#include "video/FlvTestFiles.h"
#include "video/LiteralCoder.h"

namespace kadrel {
namespace {

using testing::noise;

constexpr std::size_t kBlockBytes = 32 * 32 * 3;
constexpr std::size_t kRowBytes = 32 * 3;

// The buffer reaches kSlack bytes past the room code() is told about. code() returns the stream's
// length, or 0 when it does not fit, so a failure comes back as an empty vector.
std::vector<unsigned char> literalStream(const std::vector<unsigned char>& input) {
  LiteralCoder coder;
  std::vector<unsigned char> out(input.size() + 400 + LiteralCoder::kSlack);
  out.resize(coder.code(input.data(), input.size(), out.data(), out.size() - LiteralCoder::kSlack));
  return out;
}

// zlib's own reader, which also checks the stream's checksum.
std::vector<unsigned char> inflated(const std::vector<unsigned char>& stream, std::size_t size) {
  std::vector<unsigned char> out(size + 16);
  uLongf length = out.size();
  // No case holds exactly 1, 2, 3, so a failed read can't pass as a match; an empty vector would
  // equal the empty input.
  if (uncompress(out.data(), &length, stream.data(), stream.size()) != Z_OK) return {1, 2, 3};
  out.resize(length);
  return out;
}

// Each value twice as common as the one before: a plain Huffman tree of them is a chain 17
// codes deep, past the 15 bits deflate allows.
std::vector<unsigned char> doublingCounts() {
  // Counts run 1, 2, 4 up to 65536, 131071 bytes in all. Deflate's end-of-block code, used once,
  // joins as an 18th symbol, and that makes the chain 17 deep.
  std::vector<unsigned char> bytes;
  for (int value = 0; value < 17; ++value) {
    bytes.insert(bytes.end(), std::size_t{1} << value, static_cast<unsigned char>(value * 11));
  }
  std::shuffle(bytes.begin(), bytes.end(), std::mt19937(4));
  return bytes;
}

TEST(LiteralCoder, EveryInputInflatesToItselfInZlib) {
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
  };
  const std::vector<Case> cases = {
      {"full-range grain", noise(kBlockBytes, 256, 1)},
      {"faint grain", noise(kBlockBytes, 24, 2)},
      {"two values", noise(kBlockBytes, 2, 3)},
      {"one value", std::vector<unsigned char>(kBlockBytes, 200)},
      {"counts too skewed for 15 bits", doublingCounts()},
      {"nothing", {}},
      {"one byte", {7}},
      {"a pixel and a bit", {1, 2, 3, 4}},
      {"two pixels less a byte", {9, 9, 8, 8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto stream = literalStream(c.bytes);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(inflated(stream, c.bytes.size()), c.bytes);
  }
}

// Within 1 % of what a fast search makes of camera-like grain; a code that ignored the counts
// would take a byte per byte.
TEST(LiteralCoder, GrainComesOutAsSmallAsAFastSearchMakesIt) {
  libdeflate_compressor* fast = libdeflate_alloc_compressor(1);
  ASSERT_NE(fast, nullptr);
  // At range 24 a byte carries log2(24), about 4.6 bits, so 3072 bytes can shrink to some 1760.
  for (const int range : {100, 64, 24}) {
    SCOPED_TRACE(range);
    const auto grain = noise(kBlockBytes, range, static_cast<unsigned>(range));
    std::vector<unsigned char> searched(libdeflate_zlib_compress_bound(fast, grain.size()));
    const std::size_t searchedSize = libdeflate_zlib_compress(fast, grain.data(), grain.size(),
                                                              searched.data(), searched.size());
    EXPECT_LE(literalStream(grain).size(), searchedSize * 101 / 100);
  }
  libdeflate_free_compressor(fast);
}

TEST(LiteralCoder, TooLittleRoomWritesNothing) {
  const auto grain = noise(kBlockBytes, 256, 5);
  const std::size_t needed = literalStream(grain).size();
  LiteralCoder coder;
  // The room is one byte short. The buffer, slack included, must keep its 0xAB filling, so the
  // coder has to know the length before it writes.
  std::vector<unsigned char> out(needed - 1 + LiteralCoder::kSlack, 0xAB);
  EXPECT_EQ(coder.code(grain.data(), grain.size(), out.data(), needed - 1), 0u);
  EXPECT_EQ(out, std::vector<unsigned char>(out.size(), 0xAB));
  out.assign(needed + LiteralCoder::kSlack, 0);
  EXPECT_EQ(coder.code(grain.data(), grain.size(), out.data(), needed), needed);
}

// At level 1 grain takes the literals and anything with repeats to find takes the search.
TEST(BlockCompressor, LevelOneCodesGrainAsLiteralsAndRepeatsWithASearch) {
  // A row of noise has little to match within itself, but after the first a row equals the 96
  // bytes before it, which a search finds and literals can't use.
  std::vector<unsigned char> rowsAlike;
  const auto row = noise(kRowBytes, 100, 6);
  for (int y = 0; y < 32; ++y) rowsAlike.insert(rowsAlike.end(), row.begin(), row.end());
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
    bool literals;
  };
  // 256 equally likely values need 8 bits each, so literals plus the code table outgrow the input.
  for (const Case& c : {Case{"grain", noise(kBlockBytes, 100, 7), true},
                        Case{"faint grain", noise(kBlockBytes, 40, 8), true},
                        Case{"full-range noise, which literals would make longer",
                             noise(kBlockBytes, 256, 9), false},
                        Case{"grain repeating the row above", rowsAlike, false}}) {
    SCOPED_TRACE(c.name);
    BlockCompressor levelOne(1, kBlockBytes);
    std::vector<unsigned char> stream;
    levelOne.compress(c.bytes.data(), c.bytes.size(), kRowBytes, stream);
    EXPECT_EQ(inflated(stream, c.bytes.size()), c.bytes);
    EXPECT_EQ(stream == literalStream(c.bytes), c.literals);
    // Level 2 must differ from the literal stream for all four inputs, grain included.
    BlockCompressor levelTwo(2, kBlockBytes);
    std::vector<unsigned char> searched;
    levelTwo.compress(c.bytes.data(), c.bytes.size(), kRowBytes, searched);
    EXPECT_FALSE(searched == literalStream(c.bytes));
  }
}

}  // namespace
}  // namespace kadrel
