#include "format/TrueColourPng.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format/ByteShuffle.h"
#include "format/PngTime.h"
#include "format/Status.h"

namespace kadrel::png {

namespace {

constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;
// Deflate cannot expand more than this: a longer output from fewer input bytes is a lie.
constexpr std::size_t kMaxInflateRatio = 1032;
// Room after a row so that a pixel of three bytes can be read or written as four.
constexpr std::size_t kRowSlack = 1;
constexpr std::size_t kChunkOverhead = 12;
constexpr std::size_t kHeaderLength = 13;
constexpr unsigned char kColourRgb = 2;
constexpr unsigned char kColourRgba = 6;
constexpr unsigned char kInterlaceAdam7 = 1;

constexpr std::uint32_t chunkType(const char (&name)[5]) {
  return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16 |
         static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}
constexpr std::uint32_t kIhdr = chunkType("IHDR");
constexpr std::uint32_t kIdat = chunkType("IDAT");
constexpr std::uint32_t kIend = chunkType("IEND");
constexpr std::uint32_t kPlte = chunkType("PLTE");
constexpr std::uint32_t kTrns = chunkType("tRNS");
// The case bit of the first letter: clear in the chunks a reader must understand.
constexpr std::uint32_t kAncillaryBit = 0x20000000;

std::uint32_t readU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void writeU32(unsigned char* p, std::uint32_t value) {
  p[0] = static_cast<unsigned char>(value >> 24);
  p[1] = static_cast<unsigned char>(value >> 16);
  p[2] = static_cast<unsigned char>(value >> 8);
  p[3] = static_cast<unsigned char>(value);
}

// ---- Row filters ------------------------------------------------------------------------------

unsigned char paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
  return static_cast<unsigned char>(pb <= pc ? b : c);
}

// Undoes the filter of one row: cur gets the pixels of the residue in, given prev, the row
// above (zeros above the first row). The first pixel has no left neighbour, which counts as zero.
template <int N>
bool unfilterRow(unsigned char type, const unsigned char* __restrict in,
                 const unsigned char* __restrict prev, unsigned char* __restrict cur,
                 std::size_t stride) {
  switch (type) {
    case 0:
      std::memcpy(cur, in, stride);
      return true;
    case 1:
      std::memcpy(cur, in, N);
      for (std::size_t i = N; i < stride; ++i) cur[i] = in[i] + cur[i - N];
      return true;
    case 2:
      for (std::size_t i = 0; i < stride; ++i) cur[i] = in[i] + prev[i];
      return true;
    case 3:
      for (std::size_t i = 0; i < N; ++i) cur[i] = in[i] + (prev[i] >> 1);
      for (std::size_t i = N; i < stride; ++i) cur[i] = in[i] + ((cur[i - N] + prev[i]) >> 1);
      return true;
    case 4:
      for (std::size_t i = 0; i < N; ++i) cur[i] = in[i] + prev[i];
      for (std::size_t i = N; i < stride; i += N) {
        for (std::size_t k = i; k < i + N; ++k) {
          cur[k] = in[k] + paethPredictor(cur[k - N], prev[k], prev[k - N]);
        }
      }
      return true;
    default:
      return false;
  }
}

// Writes the residue of one row for a filter type; cur and prev are unfiltered rows.
template <int N>
void filterRow(int type, const unsigned char* cur, const unsigned char* prev, std::size_t stride,
               unsigned char* out) {
  switch (type) {
    case 0:
      std::memcpy(out, cur, stride);
      break;
    case 1:
      std::memcpy(out, cur, N);
      for (std::size_t i = N; i < stride; ++i) out[i] = cur[i] - cur[i - N];
      break;
    case 2:
      for (std::size_t i = 0; i < stride; ++i) out[i] = cur[i] - prev[i];
      break;
    case 3:
      for (std::size_t i = 0; i < N; ++i) out[i] = cur[i] - (prev[i] >> 1);
      for (std::size_t i = N; i < stride; ++i) out[i] = cur[i] - ((cur[i - N] + prev[i]) >> 1);
      break;
    default:
      for (std::size_t i = 0; i < N; ++i) out[i] = cur[i] - prev[i];
      for (std::size_t i = N; i < stride; ++i) {
        out[i] = cur[i] - paethPredictor(cur[i - N], prev[i], prev[i - N]);
      }
      break;
  }
}

// The usual guess at how well a residue compresses: the sum of its bytes read as signed.
std::uint32_t residueCost(const unsigned char* residue, std::size_t stride) {
  // A row is at most 64 Ki pixels of 4 bytes, so the sum fits; the narrow sum vectorises.
  std::uint32_t cost = 0;
  for (std::size_t i = 0; i < stride; ++i) {
    const unsigned char value = residue[i];
    const unsigned char negated = static_cast<unsigned char>(-value);
    cost += std::min(value, negated);
  }
  return cost;
}

// Filters one row into out: its filter type byte, then the residue.
template <int N>
void filterRowInto(RowFilter filter, const unsigned char* cur, const unsigned char* prev,
                   std::size_t stride, unsigned char* out,
                   std::array<std::vector<unsigned char>, 5>& trials) {
  if (filter != RowFilter::Adaptive) {
    const int type = static_cast<int>(filter);
    out[0] = static_cast<unsigned char>(type);
    filterRow<N>(type, cur, prev, stride, out + 1);
    return;
  }
  int best = 0;
  std::uint32_t bestCost = UINT32_MAX;
  for (int type = 0; type < 5; ++type) {
    filterRow<N>(type, cur, prev, stride, trials[type].data());
    const std::uint32_t cost = residueCost(trials[type].data(), stride);
    if (cost < bestCost) {
      bestCost = cost;
      best = type;
    }
  }
  out[0] = static_cast<unsigned char>(best);
  std::memcpy(out + 1, trials[best].data(), stride);
}

// ---- Pixel packing ----------------------------------------------------------------------------

// The pixel as the four bytes R, G, B, A read in native order; the result is 0xAARRGGBB.
std::uint32_t swapRedBlue(std::uint32_t value) {
  return (value & 0xFF00FF00u) | (value & 0xFFu) << 16 | (value >> 16 & 0xFFu);
}

#ifdef KADREL_BYTE_SHUFFLE
// Sixteen pixels at a time, as far as whole 16-byte loads stay inside the row: red and blue
// swap places and alpha comes in (opaque for three-byte pixels). Returns the pixels done.
template <int N>
KADREL_BYTE_SHUFFLE_TARGET int toArgbWide(const unsigned char* src, std::uint32_t* dst, int width) {
  const __m128i order = N == 3
                            ? _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1)
                            : _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  const __m128i alpha = _mm_set1_epi32(N == 3 ? static_cast<int>(0xFF000000u) : 0);
  int x = 0;
  for (; (x + 16) * N + (16 - 4 * N) <= width * N; x += 16) {
    auto* out = reinterpret_cast<__m128i*>(dst + x);
    for (int quarter = 0; quarter < 4; ++quarter) {
      const __m128i in =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + (x + quarter * 4) * N));
      _mm_storeu_si128(out + quarter, _mm_or_si128(_mm_shuffle_epi8(in, order), alpha));
    }
  }
  return x;
}
#endif

// Rows of N-byte pixels to 0xAARRGGBB. Three-byte pixels are read four bytes at a time, so src
// must have one readable byte after the row.
template <int N>
void toArgb(const unsigned char* src, std::uint32_t* dst, int width) {
  int x = 0;
#ifdef KADREL_BYTE_SHUFFLE
  if (cpuHasByteShuffle()) {
    x = toArgbWide<N>(src, dst, width);
    src += static_cast<std::ptrdiff_t>(x) * N;
  }
#endif
  for (; x < width; ++x, src += N) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint32_t value;
      std::memcpy(&value, src, sizeof value);
      dst[x] = swapRedBlue(N == 4 ? value : value | 0xFF000000u);
    } else {
      const std::uint32_t alpha = N == 4 ? static_cast<std::uint32_t>(src[3]) << 24 : 0xFF000000u;
      dst[x] = alpha | static_cast<std::uint32_t>(src[0]) << 16 |
               static_cast<std::uint32_t>(src[1]) << 8 | src[2];
    }
  }
}

// 0xAARRGGBB to rows of N-byte pixels. Three-byte pixels are written four bytes at a time, so
// dst must have room for one byte after the row.
template <int N>
void fromArgb(const std::uint32_t* src, unsigned char* dst, int width) {
  for (int x = 0; x < width; ++x, dst += N) {
    const std::uint32_t p = src[x];
    if constexpr (std::endian::native == std::endian::little) {
      const std::uint32_t value = swapRedBlue(p);
      std::memcpy(dst, &value, sizeof value);
    } else {
      dst[0] = static_cast<unsigned char>(p >> 16);
      dst[1] = static_cast<unsigned char>(p >> 8);
      dst[2] = static_cast<unsigned char>(p);
      if constexpr (N == 4) dst[3] = static_cast<unsigned char>(p >> 24);
    }
  }
}

// ---- Decoding ---------------------------------------------------------------------------------

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned char depth = 0;
  unsigned char colour = 0;
  bool interlaced = false;
  int samples = 0;
};

// What one thread keeps from one decoding to the next: the inflater, and the room where the
// picture data of several chunks is joined, which fresh would cost a page fault per 4 KiB.
class DecoderScratch {
 public:
  ~DecoderScratch() { libdeflate_free_decompressor(inflater_); }

  libdeflate_decompressor* inflater() {
    if (!inflater_) inflater_ = libdeflate_alloc_decompressor();
    return inflater_;
  }

  // The parts as one run of bytes: the only part in place, several copied into the kept room.
  std::string_view join(const std::vector<std::string_view>& parts) {
    if (parts.size() == 1) return parts.front();
    joined_.clear();
    for (std::string_view part : parts) joined_.append(part);
    return joined_;
  }

  // Pictures far larger than usual leave nothing behind.
  void trim() {
    if (joined_.capacity() > kMaxKept) std::string().swap(joined_);
  }

 private:
  static constexpr std::size_t kMaxKept = 64u << 20;

  libdeflate_decompressor* inflater_ = nullptr;
  std::string joined_;
};

// What one thread keeps from one encoding to the next: fresh memory for the coders and the
// rows would be zeroed by the system page by page, which costs as much as filtering them.
class EncoderScratch {
 public:
  ~EncoderScratch() {
    libdeflate_free_compressor(compressor_);
    if (runsReady_) deflateEnd(&runs_);
  }

  unsigned char* rows(std::size_t size) { return reserve(rows_, rowsSize_, size); }

  // The zlib stream of the rows, or nothing when it cannot be made. The fast levels look only
  // for runs of one byte, which is what filtered rows mostly hold, with no hash search at all;
  // the others search for matches as usual.
  std::string_view compress(int level, const unsigned char* rows, std::size_t size) {
    const bool runsOnly = level > 0 && level <= kFastCompressionLevel;
    const std::size_t length = runsOnly && size <= UINT32_MAX ? compressRuns(rows, size)
                                                              : compressMatches(level, rows, size);
    return {reinterpret_cast<const char*>(output_.get()), length};
  }

  // Pictures far larger than usual leave nothing behind.
  void trim() {
    if (rowsSize_ + outputSize_ > kMaxKept) {
      rows_.reset();
      output_.reset();
      rowsSize_ = outputSize_ = 0;
    }
  }

 private:
  static constexpr std::size_t kMaxKept = 64u << 20;

  static unsigned char* reserve(std::unique_ptr<unsigned char[]>& buffer, std::size_t& capacity,
                                std::size_t size) {
    if (size > capacity) {
      buffer.reset();
      buffer.reset(new unsigned char[size]);
      capacity = size;
    }
    return buffer.get();
  }

  std::size_t compressMatches(int level, const unsigned char* rows, std::size_t size) {
    if (level != level_) {
      libdeflate_free_compressor(compressor_);
      compressor_ = libdeflate_alloc_compressor(level);
      level_ = compressor_ ? level : -1;
    }
    if (!compressor_) return 0;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, size);
    return libdeflate_zlib_compress(compressor_, rows, size, reserve(output_, outputSize_, bound),
                                    bound);
  }

  std::size_t compressRuns(const unsigned char* rows, std::size_t size) {
    if (!runsReady_) {
      if (deflateInit2(&runs_, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return 0;
      runsReady_ = true;
    } else if (deflateReset(&runs_) != Z_OK) {
      return 0;
    }
    const std::size_t bound = deflateBound(&runs_, static_cast<uLong>(size));
    runs_.next_in = const_cast<unsigned char*>(rows);
    runs_.avail_in = static_cast<uInt>(size);
    runs_.next_out = reserve(output_, outputSize_, bound);
    runs_.avail_out = static_cast<uInt>(std::min<std::size_t>(bound, UINT32_MAX));
    // With the whole input given and the bound as room, one call ends the stream.
    return deflate(&runs_, Z_FINISH) == Z_STREAM_END ? runs_.total_out : 0;
  }

  int level_ = -1;
  libdeflate_compressor* compressor_ = nullptr;
  z_stream runs_{};
  bool runsReady_ = false;
  std::unique_ptr<unsigned char[]> rows_;
  std::unique_ptr<unsigned char[]> output_;
  std::size_t rowsSize_ = 0;
  std::size_t outputSize_ = 0;
};

using Outcome = TrueColourDecode::Outcome;

TrueColourDecode refused(std::string why) {
  TrueColourDecode result;
  result.outcome = Outcome::Malformed;
  result.error = std::move(why);
  return result;
}

// Samples per pixel of a colour type; 0 for a type that PNG does not define.
int samplesPerPixel(unsigned char colour) {
  switch (colour) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Reads the header fields and checks the size against what the caller can use, so that nothing
// is allocated for a picture that would be refused anyway.
Status readHeader(const unsigned char* data, const MaxSize& max, Header& header) {
  header.width = readU32(data);
  header.height = readU32(data + 4);
  header.depth = data[8];
  header.colour = data[9];
  header.interlaced = data[12] == kInterlaceAdam7;
  const unsigned char compression = data[10], filter = data[11], interlace = data[12];
  header.samples = samplesPerPixel(header.colour);
  if (header.width == 0 || header.height == 0 || header.width > kMaxSide ||
      header.height > kMaxSide || header.samples == 0 || header.depth == 0 || header.depth > 16 ||
      compression != 0 || filter != 0 || interlace > 1) {
    return Status::failure("damaged header");
  }
  if (header.width > max.width || header.height > max.height) {
    return Status::failure("the picture is " + sizeText(header.width, header.height) +
                           " pixels, larger than the largest usable here, " +
                           sizeText(max.width, max.height));
  }
  return {};
}

bool isQuickForm(const Header& header) {
  return header.depth == 8 && (header.colour == kColourRgb || header.colour == kColourRgba) &&
         !header.interlaced;
}

// Deflate cannot turn fewer bytes than this into the rows of the picture: a file that holds less
// only claims its size.
bool dataCanHoldPicture(const Header& header, std::uint64_t compressedSize) {
  const std::uint64_t rowBytes =
      (static_cast<std::uint64_t>(header.width) * header.samples * header.depth + 7) / 8 +
      (header.interlaced ? 0 : 1);
  return header.height <= compressedSize * kMaxInflateRatio / rowBytes;
}

struct Chunks {
  Header header;
  // The compressed picture, in place when it sits in one chunk.
  std::vector<std::string_view> data;
  // A transparency key or a chunk this coder does not know but a reader must.
  bool otherChunks = false;
};

// Walks the chunks from the header to the end marker, checking the length and checksum of every
// chunk that matters, and that the data can hold a picture of the declared size.
Status readChunks(std::string_view bytes, const MaxSize& max, Chunks& chunks) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  if (size < kSignature.size() || std::memcmp(p, kSignature.data(), kSignature.size()) != 0) {
    return Status::failure("not a PNG file");
  }
  bool dataEnded = false;
  std::uint64_t compressedSize = 0;
  for (std::size_t pos = kSignature.size(); pos <= size;) {
    if (size - pos < kChunkOverhead) return Status::failure("cut short");
    const std::uint32_t length = readU32(p + pos);
    if (length > kMaxChunkLength || length > size - pos - kChunkOverhead) {
      return Status::failure("cut short");
    }
    const std::uint32_t type = readU32(p + pos + 4);
    const unsigned char* data = p + pos + 8;
    const bool critical = (type & kAncillaryBit) == 0;
    if (kChecksumsChecked && critical &&
        libdeflate_crc32(0, p + pos + 4, length + 4) != readU32(data + length)) {
      return Status::failure("damaged: a chunk fails its checksum");
    }
    const bool first = pos == kSignature.size();
    pos += kChunkOverhead + length;
    if (first != (type == kIhdr)) return Status::failure("damaged: the header is not first");
    if (first) {
      if (length != kHeaderLength) return Status::failure("damaged header");
      if (Status header = readHeader(data, max, chunks.header); !header) return header;
    } else if (type == kIdat) {
      if (dataEnded) return Status::failure("damaged: the picture data is split");
      chunks.data.emplace_back(reinterpret_cast<const char*>(data), length);
      compressedSize += length;
    } else if (type == kIend) {
      if (chunks.data.empty()) return Status::failure("damaged: no picture data");
      if (!dataCanHoldPicture(chunks.header, compressedSize)) {
        return Status::failure("damaged: too little data for a picture of " +
                               sizeText(chunks.header.width, chunks.header.height));
      }
      return {};
    } else if (type == kTrns || (critical && type != kPlte)) {
      chunks.otherChunks = true;
    }
    dataEnded = dataEnded || (type != kIdat && !chunks.data.empty());
  }
  return Status::failure("cut short");
}

// Inflates exactly size bytes into out. Without checksums the zlib stream is read as its two
// header bytes and the deflate data; its closing checksum is left unread.
bool inflateExactly(libdeflate_decompressor* inflater, std::string_view compressed,
                    unsigned char* out, std::size_t size) {
  if (!inflater) return false;
  // With no actual size asked for, anything but exactly size bytes is an error.
  if constexpr (kChecksumsChecked) {
    return libdeflate_zlib_decompress(inflater, compressed.data(), compressed.size(), out, size,
                                      nullptr) == LIBDEFLATE_SUCCESS;
  }
  return compressed.size() > 2 &&
         libdeflate_deflate_decompress(inflater, compressed.data() + 2, compressed.size() - 2, out,
                                       size, nullptr) == LIBDEFLATE_SUCCESS;
}

template <int N>
bool unfilterInto(const unsigned char* raw, const Header& header, std::uint32_t* pixels) {
  const int width = static_cast<int>(header.width);
  const std::size_t stride = static_cast<std::size_t>(width) * N;
  std::vector<unsigned char> cur(stride + kRowSlack), prev(stride + kRowSlack, 0);
  for (std::uint32_t y = 0; y < header.height; ++y) {
    const unsigned char* line = raw + static_cast<std::size_t>(y) * (stride + 1);
    if (!unfilterRow<N>(line[0], line + 1, prev.data(), cur.data(), stride)) return false;
    toArgb<N>(cur.data(), pixels + static_cast<std::size_t>(y) * width, width);
    cur.swap(prev);
  }
  return true;
}

}  // namespace

TrueColourDecode decodeTrueColour(std::string_view bytes, const MaxSize& max,
                                  std::vector<std::uint32_t> storage) {
  Chunks chunks;
  if (Status read = readChunks(bytes, max, chunks); !read) return refused(read.error());
  const Header& header = chunks.header;
  if (!isQuickForm(header) || chunks.otherChunks) {
    return TrueColourDecode{Outcome::OtherForm, {}, {}};
  }
  thread_local DecoderScratch scratch;
  const std::string_view compressed = scratch.join(chunks.data);
  const int channels = header.colour == kColourRgb ? 3 : 4;
  const std::size_t stride = static_cast<std::size_t>(header.width) * channels;
  const std::size_t rawSize = (stride + 1) * header.height;
  // The rows are inflated into the end of the bitmap's own memory; each row of the bitmap is
  // written only once the rows it covers have been read. Rows of four-byte pixels take a byte
  // per row more than the bitmap, which a few spare pixels at the end make room for.
  const std::size_t pixelCount = static_cast<std::size_t>(header.width) * header.height;
  const std::size_t spare = channels == 4 ? (header.height + 3) / 4 : 0;
  std::vector<std::uint32_t> pixels = std::move(storage);
  pixels.resize(pixelCount + spare);
  unsigned char* raw = reinterpret_cast<unsigned char*>(pixels.data()) +
                       pixels.size() * sizeof(std::uint32_t) - rawSize;
  const bool inflated = inflateExactly(scratch.inflater(), compressed, raw, rawSize);
  scratch.trim();
  if (!inflated) return refused("damaged picture data");
  const bool unfiltered = channels == 3 ? unfilterInto<3>(raw, header, pixels.data())
                                        : unfilterInto<4>(raw, header, pixels.data());
  if (!unfiltered) return refused("damaged: unknown row filter");
  return TrueColourDecode{Outcome::Decoded,
                          Bitmap(static_cast<int>(header.width), static_cast<int>(header.height),
                                 channels == 3, std::move(pixels)),
                          {}};
}

// ---- Encoding ---------------------------------------------------------------------------------

namespace {

template <int N>
void filterInto(const Bitmap& bitmap, RowFilter filter, unsigned char* out) {
  const std::size_t stride = static_cast<std::size_t>(bitmap.width()) * N;
  std::vector<unsigned char> cur(stride + kRowSlack), prev(stride + kRowSlack, 0);
  std::array<std::vector<unsigned char>, 5> trials;
  if (filter == RowFilter::Adaptive) {
    for (auto& trial : trials) trial.resize(stride);
  }
  for (int y = 0; y < bitmap.height(); ++y) {
    fromArgb<N>(bitmap.row(y), cur.data(), bitmap.width());
    filterRowInto<N>(filter, cur.data(), prev.data(), stride, out, trials);
    out += stride + 1;
    cur.swap(prev);
  }
}

// Fills in the length, type and checksum around the length bytes of data already in place.
void finishChunk(std::string& png, std::size_t start, std::uint32_t type, std::size_t length) {
  auto* p = reinterpret_cast<unsigned char*>(png.data()) + start;
  writeU32(p, static_cast<std::uint32_t>(length));
  writeU32(p + 4, type);
  writeU32(p + 8 + length, libdeflate_crc32(0, p + 4, length + 4));
}

}  // namespace

std::string encodeTrueColour(const Bitmap& bitmap, int compressionLevel, RowFilter filter) {
  thread_local EncoderScratch scratch;
  const int channels = bitmap.opaque() ? 3 : 4;
  const std::size_t stride = static_cast<std::size_t>(bitmap.width()) * channels;
  const std::size_t rawSize = (stride + 1) * bitmap.height();
  unsigned char* raw = scratch.rows(rawSize);
  if (channels == 3) {
    filterInto<3>(bitmap, filter, raw);
  } else {
    filterInto<4>(bitmap, filter, raw);
  }
  const std::string_view compressed =
      scratch.compress(std::clamp(compressionLevel, 0, 9), raw, rawSize);
  const std::size_t length = compressed.size();
  if (length == 0 || length > kMaxChunkLength) return {};

  std::string png(kSignature.begin(), kSignature.end());
  png.reserve(png.size() + 3 * kChunkOverhead + kHeaderLength + length);
  png.resize(png.size() + kChunkOverhead + kHeaderLength);
  auto* header = reinterpret_cast<unsigned char*>(png.data()) + kSignature.size() + 8;
  writeU32(header, static_cast<std::uint32_t>(bitmap.width()));
  writeU32(header + 4, static_cast<std::uint32_t>(bitmap.height()));
  header[8] = 8;
  header[9] = channels == 3 ? kColourRgb : kColourRgba;
  finishChunk(png, kSignature.size(), kIhdr, kHeaderLength);
  if (bitmap.takenAt()) png += timeChunks(*bitmap.takenAt());

  const std::size_t dataStart = png.size();
  png.resize(dataStart + 8);
  png.append(compressed);
  scratch.trim();
  png.resize(png.size() + 4);
  finishChunk(png, dataStart, kIdat, length);

  const std::size_t endStart = png.size();
  png.resize(endStart + kChunkOverhead);
  finishChunk(png, endStart, kIend, 0);
  return png;
}

}  // namespace kadrel::png
