/*
 * Checks BlockCompressor against zlib: what it writes must inflate to the input again, shrink with
 * every level from 1 to 9, and not depend on blocks the same compressor handled before. The inputs
 * are noise, bytes with very uneven counts, flat colours and drawn charts, all made from fixed
 * seeds. inflated() does the unpacking for the round trips.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "video/BlockCompressor.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::noise;

// 3072 bytes, a block of 32 by 32 pixels with three bytes each; a row takes 96.
constexpr std::size_t kBlockBytes = 32 * 32 * 3;
constexpr std::size_t kRowBytes = 32 * 3;

// The 16 spare bytes let a slightly too long result come out whole and fail the comparison by its
// length. A broken stream gives an empty vector, which equals none of the blocks used here.
std::vector<unsigned char> inflated(const std::vector<unsigned char>& stream, std::size_t size) {
  std::vector<unsigned char> out(size + 16);
  uLongf length = out.size();
  if (uncompress(out.data(), &length, stream.data(), stream.size()) != Z_OK) return {};
  out.resize(length);
  return out;
}

// Bytes in a shuffled order whose counts follow the Fibonacci numbers: the deepest code a block
// can need, with codes of every length from 1 to 15 bits.
std::vector<unsigned char> fibonacciBytes() {
  std::vector<unsigned char> bytes;
  int a = 1, b = 1;
  for (unsigned char value = 0; value < 16; ++value) {
    // The counts run 1, 1, 2, 3, 5 up to 987, 2583 bytes in all, which fits into a block. The
    // sixteen values, 7 to 202, are all different.
    bytes.insert(bytes.end(), a, static_cast<unsigned char>(value * 13 + 7));
    b = a + b;
    a = b - a;
  }
  // Keeps whole pixels; 2583 is 861 times 3 already, so nothing is cut.
  bytes.resize(bytes.size() / 3 * 3);
  std::shuffle(bytes.begin(), bytes.end(), std::mt19937(3));
  return bytes;
}

TEST(BlockCompressor, EveryKindOfBlockInflatesToItself) {
  struct Case {
    std::string name;
    std::vector<unsigned char> bytes;
  };
  std::vector<unsigned char> flat(kBlockBytes, 40);
  // Leaves runs of 29 equal bytes between the marks, so the block is mostly repeats.
  for (std::size_t i = 0; i < flat.size(); i += 30) flat[i] = 200;
  std::vector<unsigned char> twoValues = noise(kBlockBytes, 2, 5);
  const std::vector<Case> cases = {
      {"full-range grain", noise(kBlockBytes, 256, 1)},
      {"faint grain", noise(kBlockBytes, 24, 2)},
      {"grain of two values", twoValues},
      {"skewed grain", fibonacciBytes()},
      {"one pixel", {9, 8, 7}},
      {"a narrow block", noise(16 * 3, 64, 4)},
      {"flat with marks", flat},
      {"one colour", std::vector<unsigned char>(kBlockBytes, 77)},
  };
  for (const int level : {0, 1, 6, 9}) {
    // One compressor takes all cases of a level in turn, large blocks before tiny ones, so
    // leftovers of an earlier block would show as well.
    BlockCompressor compressor(level, kBlockBytes);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + " at level " + std::to_string(level));
      std::vector<unsigned char> stream;
      compressor.compress(c.bytes.data(), c.bytes.size(), kRowBytes, stream);
      EXPECT_EQ(inflated(stream, c.bytes.size()), c.bytes);
    }
  }
}

TEST(BlockCompressor, GrainOfFewValuesComesOutSmaller) {
  BlockCompressor compressor(6, kBlockBytes);
  for (const auto& bytes : {noise(kBlockBytes, 24, 2), fibonacciBytes()}) {
    std::vector<unsigned char> stream;
    compressor.compress(bytes.data(), bytes.size(), kRowBytes, stream);
    // Evenly spread, 24 values need about 4.6 of 8 bits each, so three quarters leaves room for
    // the code tables.
    EXPECT_LT(stream.size(), bytes.size() * 3 / 4);
  }
}

// Blocks as a screen or a test chart has them: a flat field with lines of small glyphs drawn
// in a few colours (mostly repeats), and the same glyphs over a gradient (few repeats).
std::vector<std::vector<unsigned char>> chartBlocks() {
  std::vector<std::vector<unsigned char>> blocks;
  std::mt19937 random(11);
  for (int kind = 0; kind < 2; ++kind) {
    for (int seed = 0; seed < 4; ++seed) {
      std::vector<unsigned char> block;
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
          const bool ink = y % 8 < 5 && x % 6 < 4 && (random() % 3 != 0);
          const int base = kind == 0 ? 90 : (x * 5 + y * 3 + seed * 17) % 256;
          const int value = ink ? 20 + 60 * (seed + (x / 6) % 3) : base;
          for (int channel = 0; channel < 3; ++channel) {
            // The cast wraps large values: with seed 3 the third colour is 20 + 60 * 5 = 320 and
            // is stored as 64.
            block.push_back(static_cast<unsigned char>(value + channel * 9));
          }
        }
      }
      blocks.push_back(std::move(block));
    }
  }
  return blocks;
}

TEST(BlockCompressor, EveryLevelTradesItsOwnSize) {
  const auto blocks = chartBlocks();
  std::vector<std::size_t> sizes;
  for (int level = 1; level <= 9; ++level) {
    BlockCompressor compressor(level, kBlockBytes);
    std::size_t total = 0;
    for (const auto& block : blocks) {
      std::vector<unsigned char> stream;
      compressor.compress(block.data(), block.size(), kRowBytes, stream);
      ASSERT_EQ(inflated(stream, block.size()), block);
      // Summed over all eight blocks, as a single small block may come out equally long at two
      // levels.
      total += stream.size();
    }
    sizes.push_back(total);
  }
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    EXPECT_LT(sizes[i], sizes[i - 1]) << "level " << i + 1 << " against level " << i;
  }
}

TEST(BlockCompressor, StreamsDependOnlyOnTheInput) {
  const auto grain = noise(kBlockBytes, 24, 8);
  BlockCompressor fresh(6, kBlockBytes), used(6, kBlockBytes);
  std::vector<unsigned char> first, second;
  fresh.compress(grain.data(), grain.size(), kRowBytes, first);
  for (unsigned seed = 0; seed < 5; ++seed) {
    const auto other = noise(kBlockBytes, 50 + seed * 40, seed);
    used.compress(other.data(), other.size(), kRowBytes, second);
  }
  // The vector still holds the stream of another block, so the comparison also needs compress() to
  // replace the old content.
  used.compress(grain.data(), grain.size(), kRowBytes, second);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace kadrel
