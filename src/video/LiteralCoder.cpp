#include "video/LiteralCoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kadrel {

namespace {

constexpr int kMaxLiteralBits = 15;
constexpr int kMaxRunBits = 7;
constexpr int kEndOfBlock = 256;
// The order in which the code-length code's own lengths are stored.
constexpr std::array<std::uint8_t, 19> kRunOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::uint8_t kRepeatPrevious = 16;
constexpr std::uint8_t kShortZeros = 17;
constexpr std::uint8_t kLongZeros = 18;
constexpr std::size_t kZlibFraming = 2 + 4;
// Deflate, the fastest kind; the two bytes are a multiple of 31 as RFC 1950 asks.
constexpr unsigned char kZlibHeader[2] = {0x78, 0x01};

int extraBits(std::uint8_t symbol) {
  switch (symbol) {
    case kRepeatPrevious:
      return 2;
    case kShortZeros:
      return 3;
    case kLongZeros:
      return 7;
    default:
      return 0;
  }
}

// Huffman code lengths for the weights (0: no code); returns the longest.
template <std::size_t N>
int treeLengths(const std::array<std::uint32_t, N>& weights, std::uint8_t* lengths) {
  // Each leaf as its weight above its symbol: one integer sort puts them in weight order.
  std::array<std::uint64_t, N> leaves;
  int count = 0;
  for (std::size_t symbol = 0; symbol < N; ++symbol) {
    if (weights[symbol] > 0) leaves[count++] = std::uint64_t{weights[symbol]} << 16 | symbol;
  }
  std::sort(leaves.begin(), leaves.begin() + count);
  // Leaves in weight order, then the inner nodes in the order they are made, which is also
  // their weight order: two queues give the lightest pair each time.
  std::array<std::uint64_t, 2 * N> weight;
  std::array<int, 2 * N> parent;
  for (int i = 0; i < count; ++i) weight[i] = leaves[i] >> 16;
  const int nodes = 2 * count - 1;
  int leaf = 0, inner = count;
  auto lightest = [&](int made) {
    if (leaf < count && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (int made = count; made < nodes; ++made) {
    const int a = lightest(made);
    const int b = lightest(made);
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
  }
  std::array<int, 2 * N> depth;
  depth[nodes - 1] = 0;
  int longest = 0;
  std::fill(lengths, lengths + N, 0);
  for (int i = nodes - 2; i >= 0; --i) {
    depth[i] = depth[parent[i]] + 1;
    if (i < count) {
      longest = std::max(longest, depth[i]);
      lengths[leaves[i] & 0xFFFF] = static_cast<std::uint8_t>(depth[i]);
    }
  }
  return longest;
}

// Code lengths of at most maxBits for counts, at least two of them in use so that the code is
// complete. Too deep a tree is rebuilt from flatter weights, which always ends: equal weights
// give a balanced tree.
template <std::size_t N>
void limitedLengths(const std::array<std::uint32_t, N>& counts, int maxBits,
                    std::uint8_t* lengths) {
  std::array<std::uint32_t, N> weights = counts;
  int used = static_cast<int>(
      std::count_if(weights.begin(), weights.end(), [](std::uint32_t w) { return w > 0; }));
  for (std::size_t symbol = 0; used < 2 && symbol < N; ++symbol) {
    if (weights[symbol] == 0) {
      weights[symbol] = 1;
      ++used;
    }
  }
  while (treeLengths(weights, lengths) > maxBits) {
    for (std::uint32_t& w : weights) w = w > 0 ? (w + 1) / 2 : 0;
  }
}

std::uint16_t reversed(std::uint32_t code, int bits) {
  std::uint32_t out = 0;
  for (int i = 0; i < bits; ++i, code >>= 1) out = out << 1 | (code & 1);
  return static_cast<std::uint16_t>(out);
}

// The canonical codes of the lengths, bit-reversed as deflate sends them first bit first.
void canonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  std::array<int, 16> perLength{};
  for (int symbol = 0; symbol < count; ++symbol) ++perLength[lengths[symbol]];
  perLength[0] = 0;
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<std::uint32_t>(perLength[bits - 1])) << 1;
    next[bits] = code;
  }
  for (int symbol = 0; symbol < count; ++symbol) {
    if (lengths[symbol] > 0) codes[symbol] = reversed(next[lengths[symbol]]++, lengths[symbol]);
  }
}

// Bits from the least significant end, as deflate packs them. Each put stores eight bytes and
// keeps what is whole of them, so the output needs kSlack bytes of room past its end.
class BitWriter {
 public:
  explicit BitWriter(unsigned char* out) : out_(out) {}

  // At most 56 bits.
  void put(std::uint64_t value, int bits) {
    pending_ |= value << count_;
    count_ += bits;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &pending_, sizeof pending_);
    } else {
      for (int i = 0; i < 8; ++i) out_[i] = static_cast<unsigned char>(pending_ >> (8 * i));
    }
    const int whole = count_ >> 3;
    out_ += whole;
    // Shifted in two steps: a shift by 64 bits is undefined.
    pending_ = pending_ >> (whole * 4) >> (whole * 4);
    count_ &= 7;
  }

  // Writes the bits left, the last byte padded with zeros; returns the end.
  unsigned char* finish() {
    if (count_ > 0) *out_++ = static_cast<unsigned char>(pending_);
    return out_;
  }

 private:
  unsigned char* out_;
  std::uint64_t pending_ = 0;
  int count_ = 0;
};

}  // namespace

std::size_t LiteralCoder::code(const unsigned char* data, std::size_t size, unsigned char* out,
                               std::size_t room) {
  countBytes(data, size);
  limitedLengths(counts_, kMaxLiteralBits, lengths_.data());
  // The distance codes: two of one bit each.
  lengths_[kLiterals] = lengths_[kLiterals + 1] = 1;
  lengthRuns();
  limitedLengths(runCounts_, kMaxRunBits, runLengths_.data());
  int stored = 19;
  while (stored > 4 && runLengths_[kRunOrder[stored - 1]] == 0) --stored;

  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::uint64_t>(stored);
  for (const Run& run : runs_) bits += runLengths_[run.symbol] + extraBits(run.symbol);
  for (int symbol = 0; symbol < kLiterals; ++symbol) {
    bits += static_cast<std::uint64_t>(counts_[symbol]) * lengths_[symbol];
  }
  const std::size_t total = kZlibFraming + static_cast<std::size_t>((bits + 7) / 8);
  if (total > room) return 0;

  canonicalCodes(lengths_.data(), kLiterals, codes_.data());
  canonicalCodes(runLengths_.data(), 19, runCodes_.data());
  out[0] = kZlibHeader[0];
  out[1] = kZlibHeader[1];
  BitWriter writer(out + 2);
  writer.put(1, 1);  // the final block
  writer.put(2, 2);  // dynamic Huffman codes
  writer.put(kLiterals - 257, 5);
  writer.put(2 - 1, 5);
  writer.put(static_cast<std::uint32_t>(stored - 4), 4);
  for (int i = 0; i < stored; ++i) writer.put(runLengths_[kRunOrder[i]], 3);
  for (const Run& run : runs_) {
    writer.put(runCodes_[run.symbol], runLengths_[run.symbol]);
    if (const int extra = extraBits(run.symbol)) writer.put(run.extra, extra);
  }
  // Three codes of at most 15 bits at a time fit one put.
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const unsigned char a = data[i], b = data[i + 1], c = data[i + 2];
    const int ab = lengths_[a] + lengths_[b];
    writer.put(codes_[a] | std::uint64_t{codes_[b]} << lengths_[a] | std::uint64_t{codes_[c]} << ab,
               ab + lengths_[c]);
  }
  for (; i < size; ++i) writer.put(codes_[data[i]], lengths_[data[i]]);
  writer.put(codes_[kEndOfBlock], lengths_[kEndOfBlock]);
  unsigned char* end = writer.finish();
  const std::uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<unsigned char>(adler >> shift);
  return static_cast<std::size_t>(end - out);
}

void LiteralCoder::countBytes(const unsigned char* data, std::size_t size) {
  // Four tables side by side: a byte that repeats does not wait for its own count's store.
  std::array<std::array<std::uint32_t, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++partial[0][data[i]];
    ++partial[1][data[i + 1]];
    ++partial[2][data[i + 2]];
    ++partial[3][data[i + 3]];
  }
  for (; i < size; ++i) ++partial[0][data[i]];
  for (int value = 0; value < 256; ++value) {
    counts_[value] = partial[0][value] + partial[1][value] + partial[2][value] + partial[3][value];
  }
  counts_[kEndOfBlock] = 1;
}

// The code lengths as runs: zeros in runs of 3 to 138, other lengths once and then repeated in
// runs of 3 to 6.
void LiteralCoder::lengthRuns() {
  runs_.clear();
  runCounts_.fill(0);
  auto add = [this](std::uint8_t symbol, int extra) {
    runs_.push_back({symbol, static_cast<std::uint8_t>(extra)});
    ++runCounts_[symbol];
  };
  for (int i = 0; i < kLengths;) {
    const std::uint8_t length = lengths_[i];
    int run = 1;
    while (i + run < kLengths && lengths_[i + run] == length) ++run;
    i += run;
    if (length == 0) {
      for (; run >= 11; run -= std::min(run, 138)) add(kLongZeros, std::min(run, 138) - 11);
      if (run >= 3) {
        add(kShortZeros, run - 3);
        run = 0;
      }
    } else {
      add(length, 0);
      --run;
      for (; run >= 3; run -= std::min(run, 6)) add(kRepeatPrevious, std::min(run, 6) - 3);
    }
    for (; run > 0; --run) add(length, 0);
  }
}

}  // namespace kadrel
