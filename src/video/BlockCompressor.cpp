#include "video/BlockCompressor.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace kadrel {

namespace {

// libdeflate's level for each of ours. Past 9 it switches to its near-optimal parser, which is
// slow and worth it only when asked for the smallest files.
constexpr int deflateLevels[10] = {0, 1, 2, 3, 5, 7, 9, 10, 11, 12};
constexpr int firstZlibLevel = 6;
// Level 9 searches four times as long for blocks no smaller.
constexpr int zlibLevel = 8;
// Repeated pixels: under one in this many is grain, over one in this many is flat.
constexpr std::size_t grainRepeatShare = 32;
constexpr std::size_t flatRepeatShare = 2;
constexpr std::size_t solidCacheSize = 32;
constexpr std::size_t pixelBytes = 3;

// A block is at most 3 KiB, so a 4 KiB window sees all of it; a smaller hash table makes the
// per-block reset cheap.
constexpr int zlibWindowBits = 12;
constexpr int zlibMemoryLevel = 6;

libdeflate_compressor* allocate(int level) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  if (!compressor) throw std::bad_alloc();
  return compressor;
}

// Every pixel equals the one before it: the input is its first pixel over and over.
bool isSolid(const unsigned char* data, std::size_t size) {
  return size >= pixelBytes && size % pixelBytes == 0 &&
         std::memcmp(data, data + pixelBytes, size - pixelBytes) == 0;
}

// The pixels equal to the pixel before them.
std::size_t countRepeats(const unsigned char* data, std::size_t size) {
  std::size_t repeats = 0;
  for (std::size_t i = pixelBytes; i + pixelBytes <= size; i += pixelBytes) {
    repeats += data[i] == data[i - 3] && data[i + 1] == data[i - 2] && data[i + 2] == data[i - 1];
  }
  return repeats;
}

// ---- Literal-only streams --------------------------------------------------------------------

constexpr int endOfBlock = 256;
constexpr int literalSymbols = 257;
// The literal/length lengths, then the one distance length (zero: no distances).
constexpr int headerLengths = literalSymbols + 1;
constexpr int maxLiteralBits = 15;
constexpr int maxLengthBits = 7;
constexpr int lengthSymbols = 19;
constexpr int lengthOrder[lengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

class BitWriter {
 public:
  explicit BitWriter(unsigned char* out) : out_(out) {}
  void put(std::uint32_t bits, int count) {
    buffer_ |= static_cast<std::uint64_t>(bits) << used_;
    used_ += count;
    while (used_ >= 8) {
      *out_++ = static_cast<unsigned char>(buffer_);
      buffer_ >>= 8;
      used_ -= 8;
    }
  }
  unsigned char* finish() {
    if (used_ > 0) *out_++ = static_cast<unsigned char>(buffer_);
    return out_;
  }

 private:
  unsigned char* out_;
  std::uint64_t buffer_ = 0;
  int used_ = 0;
};

// The lengths of a Huffman code of at most maxBits bits for counts (0 for unused symbols). At
// least two symbols get a code, as decoders refuse a code of one symbol.
template <std::size_t N>
std::array<std::uint8_t, N> codeLengths(std::array<std::uint32_t, N> counts, int maxBits) {
  std::array<int, N> symbols{};
  int used = 0;
  for (int s = 0; s < static_cast<int>(N); ++s) {
    if (counts[s] > 0) symbols[used++] = s;
  }
  for (int s = 0; used < 2; ++s) {
    if (counts[s] == 0) symbols[used++] = s;
  }
  std::sort(symbols.begin(), symbols.begin() + used,
            [&](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });
  // The two-queue Huffman build: leaves in rising count, then the joined nodes as made.
  std::vector<std::uint32_t> weight(2 * used - 1);
  std::vector<int> parent(2 * used - 1);
  for (int i = 0; i < used; ++i) weight[i] = counts[symbols[i]];
  int leaf = 0, joined = used;
  auto take = [&](int made) {
    return leaf < used && (joined >= made || weight[leaf] <= weight[joined]) ? leaf++ : joined++;
  };
  for (int made = used; made < 2 * used - 1; ++made) {
    const int a = take(made), b = take(made);
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
  }
  std::vector<int> depth(2 * used - 1, 0);
  std::array<int, 64> perLength{};
  for (int node = 2 * used - 3; node >= 0; --node) {
    depth[node] = depth[parent[node]] + 1;
    if (node < used) ++perLength[std::min(depth[node], maxBits)];
  }
  // Codes cut to maxBits overfill the code space: lengthen shorter ones until it fits again.
  int space = 0;
  for (int bits = 1; bits <= maxBits; ++bits) space += perLength[bits] << (maxBits - bits);
  for (; space > 1 << maxBits; --space) {
    --perLength[maxBits];
    for (int bits = maxBits - 1; bits > 0; --bits) {
      if (perLength[bits] > 0) {
        --perLength[bits];
        perLength[bits + 1] += 2;
        break;
      }
    }
  }
  std::array<std::uint8_t, N> lengths{};
  int next = 0;
  for (int bits = maxBits; bits > 0; --bits) {
    for (int k = 0; k < perLength[bits]; ++k)
      lengths[symbols[next++]] = static_cast<std::uint8_t>(bits);
  }
  return lengths;
}

// The canonical codes of the lengths, bit-reversed as the stream is written from the low bit.
template <std::size_t N>
std::array<std::uint16_t, N> canonicalCodes(const std::array<std::uint8_t, N>& lengths) {
  std::array<int, maxLiteralBits + 2> perLength{};
  for (std::uint8_t length : lengths) ++perLength[length];
  perLength[0] = 0;
  std::array<int, maxLiteralBits + 2> nextCode{};
  for (int bits = 1, code = 0; bits <= maxLiteralBits; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    nextCode[bits] = code;
  }
  std::array<std::uint16_t, N> codes{};
  for (std::size_t s = 0; s < N; ++s) {
    if (lengths[s] == 0) continue;
    const int code = nextCode[lengths[s]]++;
    int reversed = 0;
    for (int bit = 0; bit < lengths[s]; ++bit)
      reversed |= (code >> bit & 1) << (lengths[s] - 1 - bit);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
  return codes;
}

struct LengthToken {
  std::uint8_t symbol;
  std::uint8_t extra;
};

// The header's code lengths as run-length symbols 0-18 (16 repeats the last length 3-6 times,
// 17 and 18 give 3-10 and 11-138 zeros).
std::vector<LengthToken> lengthTokens(const std::array<std::uint8_t, headerLengths>& lengths) {
  std::vector<LengthToken> tokens;
  for (int i = 0; i < headerLengths;) {
    const std::uint8_t value = lengths[i];
    int run = 1;
    while (i + run < headerLengths && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min(run, 138)) {
        tokens.push_back({18, static_cast<std::uint8_t>(std::min(run, 138) - 11)});
      }
      if (run >= 3) {
        tokens.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      tokens.push_back({value, 0});
      --run;
      for (; run >= 3; run -= std::min(run, 6)) {
        tokens.push_back({16, static_cast<std::uint8_t>(std::min(run, 6) - 3)});
      }
    }
    for (; run > 0; --run) tokens.push_back({value, 0});
  }
  return tokens;
}

constexpr int extraBits(int symbol) {
  return symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
}

// One zlib stream of a single dynamic-Huffman block of literals only; false when that would be
// larger than the input, which is then better stored.
bool codeLiterals(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
  std::array<std::uint32_t, literalSymbols> counts{};
  for (std::size_t i = 0; i < size; ++i) ++counts[data[i]];
  counts[endOfBlock] = 1;
  const auto literalLengths = codeLengths(counts, maxLiteralBits);
  const auto literalCodes = canonicalCodes(literalLengths);
  std::array<std::uint8_t, headerLengths> lengths{};
  std::copy(literalLengths.begin(), literalLengths.end(), lengths.begin());
  const std::vector<LengthToken> tokens = lengthTokens(lengths);
  std::array<std::uint32_t, lengthSymbols> tokenCounts{};
  for (const LengthToken& token : tokens) ++tokenCounts[token.symbol];
  const auto tokenLengths = codeLengths(tokenCounts, maxLengthBits);
  const auto tokenCodes = canonicalCodes(tokenLengths);
  int sent = lengthSymbols;
  while (sent > 4 && tokenLengths[lengthOrder[sent - 1]] == 0) --sent;

  std::size_t bits = 3 + 5 + 5 + 4 + 3 * static_cast<std::size_t>(sent);
  for (const LengthToken& token : tokens) {
    bits += tokenLengths[token.symbol] + (token.symbol >= 16 ? extraBits(token.symbol) : 0);
  }
  for (int s = 0; s < literalSymbols; ++s) bits += std::size_t{counts[s]} * literalLengths[s];
  const std::size_t bytes = 2 + (bits + 7) / 8 + 4;
  if (bytes > size) return false;

  out.resize(bytes);
  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // no dictionary; the header is a multiple of 31
  BitWriter writer(out.data() + 2);
  writer.put(1, 1);  // the last block
  writer.put(2, 2);  // dynamic Huffman codes
  writer.put(0, 5);  // 257 literal/length codes
  writer.put(0, 5);  // one distance code
  writer.put(static_cast<std::uint32_t>(sent - 4), 4);
  for (int k = 0; k < sent; ++k) writer.put(tokenLengths[lengthOrder[k]], 3);
  for (const LengthToken& token : tokens) {
    writer.put(tokenCodes[token.symbol], tokenLengths[token.symbol]);
    if (token.symbol >= 16) writer.put(token.extra, extraBits(token.symbol));
  }
  for (std::size_t i = 0; i < size; ++i) writer.put(literalCodes[data[i]], literalLengths[data[i]]);
  writer.put(literalCodes[endOfBlock], literalLengths[endOfBlock]);
  unsigned char* end = writer.finish();
  const std::uint32_t adler = libdeflate_adler32(1, data, size);
  for (int shift = 24; shift >= 0; shift -= 8) *end++ = static_cast<unsigned char>(adler >> shift);
  return true;
}

}  // namespace

BlockCompressor::BlockCompressor(int level, std::size_t maxInput) {
  level = std::clamp(level, 0, 9);
  zlibForRepeats_ = level >= firstZlibLevel;
  literalsForGrain_ = level > 0;
  main_ = allocate(deflateLevels[level]);
  // Level 0 stores; the quick coder would still compress, so it is not used then.
  quick_ = allocate(std::min(level, 1));
  if (deflateInit2(&zlib_, zlibLevel, Z_DEFLATED, zlibWindowBits, zlibMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    libdeflate_free_compressor(main_);
    libdeflate_free_compressor(quick_);
    throw std::bad_alloc();
  }
  bound_ = std::max({libdeflate_zlib_compress_bound(main_, maxInput),
                     libdeflate_zlib_compress_bound(quick_, maxInput),
                     static_cast<std::size_t>(deflateBound(&zlib_, static_cast<uLong>(maxInput)))});
}

BlockCompressor::~BlockCompressor() {
  libdeflate_free_compressor(main_);
  libdeflate_free_compressor(quick_);
  deflateEnd(&zlib_);
}

void BlockCompressor::compress(const unsigned char* data, std::size_t size,
                               std::vector<unsigned char>& out) {
  if (!isSolid(data, size)) return code(data, size, out);
  if (Solid* known = findSolid(data, size)) {
    out.assign(known->stream.begin(), known->stream.end());
    return;
  }
  code(data, size, out);
  Solid& entry = solids_.size() < solidCacheSize ? solids_.emplace_back() : solids_[nextSolid_];
  nextSolid_ = (nextSolid_ + 1) % solidCacheSize;
  entry.size = size;
  std::copy_n(data, pixelBytes, entry.pixel.begin());
  entry.stream.assign(out.begin(), out.end());
}

void BlockCompressor::code(const unsigned char* data, std::size_t size,
                           std::vector<unsigned char>& out) {
  const std::size_t pixels = size / pixelBytes;
  const std::size_t repeats = countRepeats(data, size);
  if (repeats * grainRepeatShare < pixels) {
    if (literalsForGrain_ && codeLiterals(data, size, out)) return;
    return codeWith(quick_, data, size, out);
  }
  if (zlibForRepeats_ && repeats * flatRepeatShare > pixels) return codeWithZlib(data, size, out);
  codeWith(main_, data, size, out);
}

void BlockCompressor::codeWith(libdeflate_compressor* compressor, const unsigned char* data,
                               std::size_t size, std::vector<unsigned char>& out) {
  out.resize(bound_);
  // The bound leaves room for any input, so the coder cannot run out of space.
  out.resize(libdeflate_zlib_compress(compressor, data, size, out.data(), bound_));
}

void BlockCompressor::codeWithZlib(const unsigned char* data, std::size_t size,
                                   std::vector<unsigned char>& out) {
  out.resize(bound_);
  deflateReset(&zlib_);
  zlib_.next_in = const_cast<unsigned char*>(data);
  zlib_.avail_in = static_cast<uInt>(size);
  zlib_.next_out = out.data();
  zlib_.avail_out = static_cast<uInt>(out.size());
  // With the whole input given and deflateBound room, one call always ends the stream.
  deflate(&zlib_, Z_FINISH);
  out.resize(out.size() - zlib_.avail_out);
}

BlockCompressor::Solid* BlockCompressor::findSolid(const unsigned char* data, std::size_t size) {
  for (Solid& solid : solids_) {
    if (solid.size == size && std::equal(solid.pixel.begin(), solid.pixel.end(), data)) {
      return &solid;
    }
  }
  return nullptr;
}

}  // namespace kadrel
