#include <gtest/gtest.h>
#include <spng.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "format/TrueColourPng.h"
#include "platform/PngDecoder.h"
#include "support/VirtualLoop.h"

// Blocks taken through operator new while tracking is on raise the largest seen, so that a test
// can show that a refused picture took no pixel memory.
namespace {
std::atomic<bool> trackingAllocations{false};
std::atomic<std::size_t> largestAllocation{0};
}  // namespace

void* operator new(std::size_t size) {
  if (trackingAllocations) {
    std::size_t seen = largestAllocation;
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace kadrel {
namespace {

namespace fs = std::filesystem;
using png::RowFilter;

// Gradients, hard edges and noise, so that every filter type leaves a different residue and a
// wrong predictor shows in the pixels. Alpha varies too unless the picture is opaque.
Bitmap testPicture(int width, int height, bool opaque, unsigned seed) {
  Bitmap bitmap(width, height, opaque);
  std::mt19937 noise(seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t r = (x * 7 + y * 3) & 0xFF;
      const std::uint32_t g = (x / 5 % 2) ? 0xF0 : 0x10;
      const std::uint32_t b = noise() & 0xFF;
      const std::uint32_t a = opaque ? 0xFF : (y * 37 + x + (noise() & 7)) & 0xFF;
      bitmap.setPixel(x, y, a << 24 | r << 16 | g << 8 | b);
    }
  }
  return bitmap;
}

// The RGB or RGBA bytes of a bitmap, rows from the top.
std::string packed(const Bitmap& bitmap, bool alpha) {
  std::string out;
  for (int y = 0; y < bitmap.height(); ++y) {
    for (int x = 0; x < bitmap.width(); ++x) {
      const std::uint32_t p = bitmap.pixel(x, y);
      out += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
      if (alpha) out += static_cast<char>(p >> 24);
    }
  }
  return out;
}

// ---- Files written by an independent encoder --------------------------------------------------

struct SpngEncoding {
  spng_ihdr header{};
  std::string pixels;
  int filters = SPNG_FILTER_CHOICE_ALL;
  std::vector<std::array<unsigned char, 3>> palette;
  std::optional<spng_trns> transparency;
};

std::string spngEncode(const SpngEncoding& encoding) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, encoding.filters);
  spng_ihdr header = encoding.header;
  spng_set_ihdr(ctx, &header);
  if (!encoding.palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(encoding.palette.size());
    for (std::size_t i = 0; i < encoding.palette.size(); ++i) {
      plte.entries[i] = {encoding.palette[i][0], encoding.palette[i][1], encoding.palette[i][2], 0};
    }
    spng_set_plte(ctx, &plte);
  }
  if (encoding.transparency) {
    spng_trns trns = *encoding.transparency;
    spng_set_trns(ctx, &trns);
  }
  std::string bytes;
  if (spng_encode_image(ctx, encoding.pixels.data(), encoding.pixels.size(), SPNG_FMT_PNG,
                        SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t size = 0;
    int error = 0;
    if (void* buffer = spng_get_png_buffer(ctx, &size, &error)) {
      bytes.assign(static_cast<const char*>(buffer), size);
      free(buffer);
    }
  }
  spng_ctx_free(ctx);
  return bytes;
}

spng_ihdr header(int width, int height, int colourType, int depth = 8, int interlace = 0) {
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.color_type = static_cast<std::uint8_t>(colourType);
  ihdr.bit_depth = static_cast<std::uint8_t>(depth);
  ihdr.interlace_method = static_cast<std::uint8_t>(interlace);
  return ihdr;
}

// ---- An independent decoder ------------------------------------------------------------------

struct SpngDecoded {
  std::string rgba;
  int colourType = 0;
};

// The file as libspng reads it, RGBA bytes with the transparency key applied.
std::optional<SpngDecoded> spngDecode(const std::string& file) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  spng_ihdr ihdr{};
  std::size_t size = 0;
  std::optional<SpngDecoded> decoded;
  if (spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    std::string rgba(size, '\0');
    if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0) {
      decoded = SpngDecoded{std::move(rgba), ihdr.color_type};
    }
  }
  spng_ctx_free(ctx);
  return decoded;
}

// ---- Hand-made files --------------------------------------------------------------------------

std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
  return bigEndian(static_cast<std::uint32_t>(data.size())) + body +
         bigEndian(static_cast<std::uint32_t>(crc));
}

std::string ihdrChunk(std::uint32_t width, std::uint32_t height, int colourType = 2) {
  return chunk("IHDR", bigEndian(width) + bigEndian(height) +
                           std::string{8, static_cast<char>(colourType), 0, 0, 0});
}

std::string zlibStream(const std::string& raw) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 6);
  out.resize(size);
  return out;
}

const std::string kSignature = "\x89PNG\r\n\x1A\n";
const std::string kEnd = chunk("IEND", "");

// A 3x2 RGB picture, rows filtered with None and Up, and its pixels.
const std::string kSmallRows = std::string("\0\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10) +
                               std::string("\x02\x10\x10\x10\x20\x20\x20\xF0\xF0\xF0", 10);
const std::vector<std::uint32_t> kSmallPixels = {0xFF010203, 0xFF040506, 0xFF070809,
                                                 0xFF111213, 0xFF242526, 0xFFF7F8F9};

std::string smallFile(const std::string& rows = kSmallRows) {
  return kSignature + ihdrChunk(3, 2) + chunk("IDAT", zlibStream(rows)) + kEnd;
}

// ---- FFmpeg as the independent reader ---------------------------------------------------------

class TempFolder {
 public:
  TempFolder() : path_(fs::temp_directory_path() / ("kadrel-png-" + std::to_string(seed()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  static unsigned seed() { return std::random_device()(); }
  fs::path path_;
};

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a shell command prints, or nothing when it fails.
std::optional<std::string> commandOutput(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

std::optional<std::string> ffmpegRgba(const fs::path& file) {
  return commandOutput("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgba -");
}

// ---- Tests ------------------------------------------------------------------------------------

TEST(Png, EveryFilterRoundTripsAtManySizes) {
  struct Size {
    int width, height;
  };
  const RowFilter filters[] = {RowFilter::None,    RowFilter::Sub,   RowFilter::Up,
                               RowFilter::Average, RowFilter::Paeth, RowFilter::Adaptive};
  for (const Size size : {Size{1, 1}, Size{2, 1}, Size{1, 5}, Size{7, 3}, Size{33, 31},
                          Size{257, 4}, Size{1080, 720}}) {
    for (const bool opaque : {true, false}) {
      const Bitmap picture = testPicture(size.width, size.height, opaque, size.width);
      for (const RowFilter filter : filters) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                     (opaque ? " RGB" : " RGBA") + " filter " +
                     std::to_string(static_cast<int>(filter)));
        const std::string file = png::encodeTrueColour(picture, 3, filter);
        const auto decoded = png::decode(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->opaque(), opaque);
        EXPECT_EQ(decoded->pixels(), picture.pixels());
      }
    }
  }
}

TEST(Png, DecodesFilesOfAnotherEncoderWithEachFilter) {
  const int choices[] = {SPNG_FILTER_CHOICE_NONE, SPNG_FILTER_CHOICE_SUB,   SPNG_FILTER_CHOICE_UP,
                         SPNG_FILTER_CHOICE_AVG,  SPNG_FILTER_CHOICE_PAETH, SPNG_FILTER_CHOICE_ALL};
  for (const bool opaque : {true, false}) {
    const Bitmap picture = testPicture(61, 23, opaque, 5);
    for (const int choice : choices) {
      SCOPED_TRACE(std::to_string(choice) + (opaque ? " RGB" : " RGBA"));
      SpngEncoding encoding;
      encoding.header =
          header(61, 23, opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
      encoding.pixels = packed(picture, !opaque);
      encoding.filters = choice;
      const auto decoded = png::decode(spngEncode(encoding));
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->pixels(), picture.pixels());
    }
  }
}

TEST(Png, EncodedFilesWithEveryFilterAndLevelReadBackInLibspng) {
  const RowFilter filters[] = {RowFilter::None,    RowFilter::Sub,   RowFilter::Up,
                               RowFilter::Average, RowFilter::Paeth, RowFilter::Adaptive};
  for (const bool opaque : {true, false}) {
    const Bitmap picture = testPicture(45, 17, opaque, 9);
    for (const RowFilter filter : filters) {
      for (const int level : {0, 1, 3, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level) + " filter " +
                     std::to_string(static_cast<int>(filter)) + (opaque ? " RGB" : " RGBA"));
        const auto theirs = spngDecode(png::encodeTrueColour(picture, level, filter));
        ASSERT_TRUE(theirs);
        EXPECT_EQ(theirs->colourType,
                  opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
        EXPECT_TRUE(theirs->rgba == packed(picture, true));
      }
    }
  }
  EXPECT_TRUE(png::encode(Bitmap()).empty());
}

// Rows of random bytes under a random filter type each, the data split at a random point over
// two chunks: every predictor at every position, as the quick decoder and libspng read them.
TEST(Png, QuickDecoderAgreesWithLibspngOnEveryFormItTakes) {
  std::mt19937 random(7);
  for (const int colour : {SPNG_COLOR_TYPE_TRUECOLOR, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}) {
    const int channels = colour == SPNG_COLOR_TYPE_TRUECOLOR ? 3 : 4;
    for (const int width : {1, 2, 3, 5, 64, 333}) {
      for (const int height : {1, 2, 9}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " colour type " +
                     std::to_string(colour));
        std::string rows;
        for (int y = 0; y < height; ++y) {
          rows += static_cast<char>(random() % 5);
          for (int i = 0; i < width * channels; ++i) rows += static_cast<char>(random());
        }
        const std::string data = zlibStream(rows);
        const std::size_t cut = random() % data.size();
        const std::string file = kSignature + ihdrChunk(width, height, colour) +
                                 chunk("IDAT", data.substr(0, cut)) +
                                 chunk("IDAT", data.substr(cut)) + kEnd;
        const png::TrueColourDecode ours = png::decodeTrueColour(file, {});
        ASSERT_EQ(ours.outcome, png::TrueColourDecode::Outcome::Decoded) << ours.error;
        const auto theirs = spngDecode(file);
        ASSERT_TRUE(theirs);
        EXPECT_TRUE(packed(ours.bitmap, true) == theirs->rgba);
        EXPECT_EQ(ours.bitmap.opaque(), channels == 3);
      }
    }
  }
}

TEST(Png, QuickDecoderLeavesEveryOtherFormToLibspng) {
  struct Case {
    std::string name;
    spng_ihdr header;
    std::string pixels;
    bool keyed;
  };
  const std::string rgb = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C";
  for (const Case& c : {
           Case{"grey", header(2, 2, SPNG_COLOR_TYPE_GRAYSCALE), "\x01\x02\x03\x04", false},
           Case{"grey and alpha", header(2, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA), "\x01\x02\x03\x04",
                false},
           Case{"16-bit RGB", header(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16), rgb, false},
           Case{"16-bit RGBA", header(1, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16), rgb.substr(0, 8),
                false},
           Case{"interlaced RGB", header(2, 2, SPNG_COLOR_TYPE_TRUECOLOR, 8, 1), rgb, false},
           Case{"interlaced RGBA", header(1, 3, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, 1), rgb, false},
           Case{"RGB with a transparent colour", header(2, 2, SPNG_COLOR_TYPE_TRUECOLOR), rgb,
                true},
       }) {
    SCOPED_TRACE(c.name);
    SpngEncoding encoding;
    encoding.header = c.header;
    encoding.pixels = c.pixels;
    if (c.keyed) encoding.transparency = spng_trns{0, 4, 5, 6, {}, 0};
    const std::string file = spngEncode(encoding);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(png::decodeTrueColour(file, {}).outcome, png::TrueColourDecode::Outcome::OtherForm);
    const auto ours = png::decode(file);
    const auto theirs = spngDecode(file);
    ASSERT_TRUE(ours) << ours.error();
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(packed(*ours, true) == theirs->rgba);
  }
}

TEST(Png, DecodedPixelsEqualFfmpegs) {
  TempFolder folder;
  std::vector<fs::path> files;
  // Ours with each filter, then FFmpeg's own files with each of its predictors.
  for (const bool opaque : {true, false}) {
    const Bitmap picture = testPicture(97, 41, opaque, 3);
    for (const RowFilter filter :
         {RowFilter::Sub, RowFilter::Average, RowFilter::Paeth, RowFilter::Adaptive}) {
      files.push_back(folder / ("ours" + std::to_string(files.size()) + ".png"));
      writeFile(files.back(), png::encodeTrueColour(picture, 6, filter));
    }
    const fs::path raw = folder / "picture.rgba";
    writeFile(raw, packed(picture, true));
    for (const std::string pred : {"none", "sub", "up", "avg", "paeth", "mixed"}) {
      files.push_back(folder / ("ffmpeg" + std::to_string(files.size()) + ".png"));
      ASSERT_TRUE(commandOutput("ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 97x41 -i '" +
                                raw.string() + "' -pix_fmt " + (opaque ? "rgb24" : "rgba") +
                                " -pred " + pred + " '" + files.back().string() + "'"));
    }
  }
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const auto expected = ffmpegRgba(file);
    ASSERT_TRUE(expected);
    const auto decoded = png::decode(readFile(file));
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(packed(*decoded, true) == *expected);
  }
}

TEST(Png, OtherFormsDecodeToTheSameColours) {
  struct Case {
    std::string name;
    SpngEncoding encoding;
    std::vector<std::uint32_t> expected;
    bool opaque;
  };
  std::vector<Case> cases;
  {
    Case grey{"grey", {}, {0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFF101010}, true};
    grey.encoding.header = header(2, 2, SPNG_COLOR_TYPE_GRAYSCALE);
    grey.encoding.pixels = std::string("\x00\x7F\xFF\x10", 4);
    cases.push_back(grey);
  }
  {
    Case greyAlpha{"grey and alpha", {}, {0x80404040, 0x00FFFFFF}, false};
    greyAlpha.encoding.header = header(2, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA);
    greyAlpha.encoding.pixels = std::string("\x40\x80\xFF\x00", 4);
    cases.push_back(greyAlpha);
  }
  {
    Case palette{"palette", {}, {0xFF102030, 0xFFA0B0C0, 0xFFA0B0C0, 0xFF102030}, false};
    palette.encoding.header = header(2, 2, SPNG_COLOR_TYPE_INDEXED);
    palette.encoding.pixels = std::string("\x00\x01\x01\x00", 4);
    palette.encoding.palette = {{0x10, 0x20, 0x30}, {0xA0, 0xB0, 0xC0}};
    cases.push_back(palette);
  }
  {
    // Samples whose two bytes are equal read the same in either byte order.
    Case deep{"16-bit RGB", {}, {0xFF123456, 0xFFABCDEF}, true};
    deep.encoding.header = header(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16);
    deep.encoding.pixels = std::string("\x12\x12\x34\x34\x56\x56\xAB\xAB\xCD\xCD\xEF\xEF", 12);
    cases.push_back(deep);
  }
  {
    Case keyed{"RGB with a transparent colour", {}, {0xFF010203, 0x00040506}, false};
    keyed.encoding.header = header(2, 1, SPNG_COLOR_TYPE_TRUECOLOR);
    keyed.encoding.pixels = std::string("\x01\x02\x03\x04\x05\x06", 6);
    spng_trns trns{};
    trns.red = 4;
    trns.green = 5;
    trns.blue = 6;
    keyed.encoding.transparency = trns;
    cases.push_back(keyed);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = spngEncode(c.encoding);
    ASSERT_FALSE(file.empty());
    const auto decoded = png::decode(file);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->pixels(), c.expected);
    EXPECT_EQ(decoded->opaque(), c.opaque);
    const auto again = png::decode(png::encode(*decoded));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->pixels(), c.expected);
  }
}

// Adam7 passes of a 2x2 RGB picture: pass 1 holds (0,0), pass 6 (1,0), pass 7 row 1.
TEST(Png, InterlacedPicturesDecodeThroughTheGeneralDecoder) {
  const std::string rows = std::string("\0\x01\x02\x03", 4) + std::string("\0\x04\x05\x06", 4) +
                           std::string("\0\x07\x08\x09\x0A\x0B\x0C", 7);
  const std::string ihdr = chunk("IHDR", bigEndian(2) + bigEndian(2) + std::string{8, 2, 0, 0, 1});
  const auto decoded = png::decode(kSignature + ihdr + chunk("IDAT", zlibStream(rows)) + kEnd);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->pixels(),
            (std::vector<std::uint32_t>{0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}));
}

TEST(Png, ChunkLayoutsThatAreStillValid) {
  const std::string data = zlibStream(kSmallRows);
  const std::string split =
      chunk("IDAT", data.substr(0, 3)) + chunk("IDAT", "") + chunk("IDAT", data.substr(3));
  struct Case {
    std::string name;
    std::string file;
  };
  for (const Case& c : {
           Case{"one chunk", smallFile()},
           Case{"data split over chunks", kSignature + ihdrChunk(3, 2) + split + kEnd},
           Case{"ancillary chunks around the data, one with a bad checksum",
                kSignature + ihdrChunk(3, 2) + chunk("tEXt", "a\0b") + chunk("IDAT", data) +
                    chunk("zzZz", "x").replace(9, 4, "0000") + kEnd},
           Case{"a suggested palette", kSignature + ihdrChunk(3, 2) +
                                           chunk("PLTE", std::string(6, '\x10')) +
                                           chunk("IDAT", data) + kEnd},
       }) {
    SCOPED_TRACE(c.name);
    const auto decoded = png::decode(c.file);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels(), kSmallPixels);
  }
}

TEST(Png, MalformedFilesGiveNothing) {
  const std::string good = smallFile();
  const std::string data = zlibStream(kSmallRows);
  std::string badCrc = good;
  badCrc[badCrc.size() - kEnd.size() - 1] ^= 1;
  std::string rows5 = kSmallRows;
  rows5[10] = 5;
  struct Case {
    std::string name;
    std::string file;
  };
  for (const Case& c : {
           Case{"empty", ""},
           Case{"signature only", kSignature},
           Case{"wrong signature", "\x89PNG\r\n\x1A\r" + good.substr(8)},
           Case{"bad checksum of the data", badCrc},
           Case{"header not first",
                kSignature + chunk("tEXt", "a\0b") + good.substr(kSignature.size())},
           Case{"two headers", kSignature + ihdrChunk(3, 2) + good.substr(kSignature.size())},
           Case{"no end", good.substr(0, good.size() - kEnd.size())},
           Case{"no data", kSignature + ihdrChunk(3, 2) + kEnd},
           Case{"data chunks apart", kSignature + ihdrChunk(3, 2) +
                                         chunk("IDAT", data.substr(0, 4)) + chunk("tEXt", "a") +
                                         chunk("IDAT", data.substr(4)) + kEnd},
           Case{"zero width", kSignature + ihdrChunk(0, 2) + chunk("IDAT", data) + kEnd},
           Case{"too wide", kSignature + ihdrChunk(16385, 2) + chunk("IDAT", data) + kEnd},
           Case{"too few rows", smallFile(kSmallRows.substr(0, 10))},
           Case{"too many rows", smallFile(kSmallRows + kSmallRows.substr(0, 10))},
           Case{"unknown filter type", smallFile(rows5)},
           Case{"not a zlib stream",
                kSignature + ihdrChunk(3, 2) + chunk("IDAT", std::string(20, '\x55')) + kEnd},
           Case{"a huge picture from a few bytes",
                kSignature + ihdrChunk(16384, 16384, 6) + chunk("IDAT", data) + kEnd},
           Case{"a chunk longer than the file",
                kSignature + ihdrChunk(3, 2) + bigEndian(1000) + "IDAT" + data + kEnd},
           Case{"a length past the limit",
                kSignature + ihdrChunk(3, 2) + bigEndian(0xFFFFFFF0) + "IDAT" + data + kEnd},
           Case{"an unknown critical chunk",
                kSignature + ihdrChunk(3, 2) + chunk("ZZZZ", "") + chunk("IDAT", data) + kEnd},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(png::decode(c.file));
  }
}

// Every cut and every changed byte of small files: none may be read past its end, and since
// every chunk of these files is checksummed, none may decode.
TEST(Png, EveryTruncationAndByteFlipIsRefused) {
  const std::string data = zlibStream(kSmallRows);
  const std::vector<std::string> files = {
      png::encode(testPicture(13, 7, false, 1), 6),
      png::encode(testPicture(9, 4, true, 2), 1),
      kSignature + ihdrChunk(3, 2) + chunk("IDAT", data.substr(0, 5)) +
          chunk("IDAT", data.substr(5)) + kEnd,
  };
  for (std::size_t f = 0; f < files.size(); ++f) {
    const std::string& file = files[f];
    ASSERT_TRUE(png::decode(file)) << "file " << f;
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      // A copy of exactly this size, so that any read past the end trips the address checker.
      const std::vector<char> bytes(file.begin(), file.begin() + static_cast<long>(cut));
      EXPECT_FALSE(png::decode({bytes.data(), bytes.size()})) << "file " << f << " cut " << cut;
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
      for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
        std::string changed = file;
        changed[at] = static_cast<char>(changed[at] ^ flip);
        EXPECT_FALSE(png::decode(changed)) << "file " << f << " byte " << at;
      }
    }
  }
}

// ---- Sizes the caller cannot use --------------------------------------------------------------

class LargestAllocation {
 public:
  LargestAllocation() {
    largestAllocation = 0;
    trackingAllocations = true;
  }
  ~LargestAllocation() { trackingAllocations = false; }
  std::size_t bytes() const { return largestAllocation; }
};

std::string paletteFile(std::uint32_t width, std::uint32_t height, const std::string& rows) {
  return kSignature + ihdrChunk(width, height, SPNG_COLOR_TYPE_INDEXED) +
         chunk("PLTE", "\x10\x20\x30") + chunk("IDAT", zlibStream(rows)) + kEnd;
}

TEST(Png, PicturesLargerThanTheCallerCanUseAreRefusedBeforeTakingMemory) {
  const std::string fewBytes(4, '\0');
  const std::string hugeByDefault =
      "the picture is 16384 x 16384 pixels, larger than the largest usable here, 4095 x 4095";
  const std::string tooLittleData = "damaged: too little data for a picture of 4095 x 4095";
  struct Case {
    std::string name;
    std::string file;
    png::MaxSize max;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an 84-byte palette file", paletteFile(16384, 16384, fewBytes), {}, hugeByDefault},
      {"RGBA",
       kSignature + ihdrChunk(16384, 16384, 6) + chunk("IDAT", zlibStream(fewBytes)) + kEnd,
       {},
       hugeByDefault},
      {"RGB a pixel wider than the caller's limit",
       smallFile(),
       {2, 2},
       "the picture is 3 x 2 pixels, larger than the largest usable here, 2 x 2"},
      {"palette a row taller than the caller's limit",
       paletteFile(3, 2, std::string(8, '\0')),
       {3, 1},
       "the picture is 3 x 2 pixels, larger than the largest usable here, 3 x 1"},
      {"palette at the limit from a few bytes",
       paletteFile(4095, 4095, fewBytes),
       {},
       tooLittleData},
      {"RGB at the limit from a few bytes",
       kSignature + ihdrChunk(4095, 4095) + chunk("IDAT", zlibStream(fewBytes)) + kEnd,
       {},
       tooLittleData},
  };
  EXPECT_EQ(cases[0].file.size(), 84u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LargestAllocation largest;
    const auto decoded = png::decode(c.file, c.max);
    EXPECT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), c.error);
    EXPECT_LT(largest.bytes(), 64u * 1024);
  }
  // At the limit itself both decoders take the picture.
  EXPECT_TRUE(png::decode(smallFile(), {3, 2}));
  EXPECT_TRUE(png::decode(paletteFile(3, 2, std::string(8, '\0')), {3, 2}));
}

TEST(PngDecoder, DeliversThePictureOrWhyThereIsNone) {
  TempFolder folder;
  const Bitmap picture = testPicture(40, 30, true, 4);
  writeFile(folder / "good.png", png::encode(picture));
  writeFile(folder / "bad.png", "not a picture");
  writeFile(folder / "huge.png", png::encode(Bitmap(4096, 8, true)));
  fs::create_directories(folder / "folder.png");
  struct Case {
    std::string name;
    std::string error;
  };
  VirtualLoop loop;
  Files files;
  PngDecoder decoder(loop, files);
  std::vector<DecodedImage> results;
  const std::vector<Case> cases = {{"good.png", ""},
                                   {"bad.png", "Cannot decode bad.png: not a PNG file"},
                                   {"huge.png",
                                    "Cannot decode huge.png: the picture is 4096 x 8 pixels, "
                                    "larger than the largest usable here, 4095 x 4095"},
                                   {"missing.png", "Cannot read missing.png"},
                                   {"folder.png", "Cannot read folder.png"}};
  for (const Case& c : cases) {
    decoder.decodeFile(folder / c.name, [&](DecodedImage image) { results.push_back(image); });
  }
  loop.runUntilIdle();
  ASSERT_EQ(results.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(results[i].path, folder / cases[i].name);
    EXPECT_EQ(results[i].error, cases[i].error);
    EXPECT_EQ(results[i].bitmap != nullptr, cases[i].error.empty());
  }
  EXPECT_EQ(results[0].bitmap->pixels(), picture.pixels());
}

// Queued decodes are skipped, the one under way finishes, and nothing reaches its caller.
TEST(PngDecoder, DestroyedWithDecodesInFlightDeliversNothing) {
  TempFolder folder;
  writeFile(folder / "frame.png", png::encode(testPicture(1080, 720, false, 6)));
  VirtualLoop loop;
  int delivered = 0;
  {
    Files files;
    PngDecoder decoder(loop, files);
    for (int i = 0; i < 20; ++i) {
      decoder.decodeFile(folder / "frame.png", [&](DecodedImage) { ++delivered; });
    }
  }
  loop.runUntilIdle();
  EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace kadrel
