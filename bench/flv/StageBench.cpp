// Where the time of an FLV render from PNG goes, stage by stage, against the fastest library
// doing the same work on the same input. One thread; each figure is ms per frame, the best of
// several passes over all the frames.
//
//   flv_stage_bench [--level N] [--passes N] [--stage NAME] PNG...
//
// --stage runs only that stage (once per pass) and prints nothing else, for instruction counts:
// valgrind --tool=callgrind --toggle-collect='stage*' flv_stage_bench --passes 1 --stage decode …
// Stages: decode, spng, libdeflate-inflate, zlib-inflate, shuffle, memcpy, code,
// libdeflate-compress.

#include <libdeflate.h>
#include <spng.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "format/Png.h"
#include "platform/WorkerPool.h"
#include "video/BlockCompressor.h"
#include "video/ScreenVideoEncoder.h"

namespace {

using namespace kadrel;

// A full block is 32 by 32 pixels of 3 bytes, 3072 bytes. It sizes the scratch blocks and the
// compressors; blocks at the right and bottom edges may hold less.
constexpr std::size_t kMaxBlockBytes = 32 * 32 * 3;

// Filled once by load before any stage runs, so the timed code does no file reading. The vectors
// run in parallel: entry i of each belongs to the same PNG. The level must be set before load,
// which builds the encoder from it.
struct Input {
  std::vector<std::string> files;
  // The zlib stream of each file's picture, its IDAT chunks joined.
  std::vector<std::string> idat;
  std::vector<Bitmap> pictures;
  // Each picture's blocks as the coder compresses them, in block order.
  std::vector<std::vector<std::vector<unsigned char>>> blocks;
  // Each picture as packed RGB rows, the bytes the shuffle moves.
  std::vector<std::vector<unsigned char>> rgb;
  int width = 0;
  int height = 0;
  int level = 6;
  std::size_t rawSize = 0;
};

// PNG stores chunk lengths high byte first: 00 00 01 02 gives 258. The casts come before the
// shifts so that a high byte of 0x80 or more does not shift into the sign of an int.
std::uint32_t readU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Walks the chunks after the 8-byte PNG signature. Each has 12 bytes around its data: length, type
// and checksum, 4 each. An IHDR of 13 data bytes at 8 thus puts the next chunk at 8 + 12 + 13 =
// 33. A picture's zlib stream may be split over several IDAT chunks, so they are joined in file
// order before inflating.
std::string joinedIdat(const std::string& png) {
  std::string data;
  const auto* p = reinterpret_cast<const unsigned char*>(png.data());
  for (std::size_t pos = 8; pos + 12 <= png.size();) {
    const std::uint32_t length = readU32(p + pos);
    // The loop condition keeps pos + 8 inside the string, and append stops at the string's end if
    // the length claims more.
    if (std::memcmp(p + pos + 4, "IDAT", 4) == 0) data.append(png, pos + 8, length);
    pos += 12 + static_cast<std::size_t>(length);
  }
  return data;
}

// --- the stages; each handles every frame once, and returns a value so that it is not dropped

[[gnu::noinline]] std::size_t stageDecode(const Input& in) {
  std::size_t pixels = 0;
  for (const std::string& file : in.files) {
    Result<Bitmap> picture = png::decode(file);
    pixels += picture ? picture->pixels().size() : 0;
  }
  return pixels;
}

// Decodes to 3 bytes per pixel with a fresh context for each file, since a context serves one
// image. The static buffer keeps its capacity between passes, so later passes need not allocate it
// again. As on the other stages, noinline also keeps a function of its own for callgrind's stage*
// pattern to match.
[[gnu::noinline]] std::size_t stageSpng(const Input& in) {
  static std::vector<unsigned char> out;
  std::size_t bytes = 0;
  for (const std::string& file : in.files) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::size_t size = 0;
    if (spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0) {
      out.resize(size);
      if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0) == 0) bytes += size;
    }
    spng_ctx_free(ctx);
  }
  return bytes;
}

// Only the inflating, without PNG's row unfiltering or pixel conversion, hence a lower bound for
// stageDecode. The decompressor is made and freed inside the timed pass, once for all frames.
[[gnu::noinline]] std::size_t stageLibdeflateInflate(const Input& in) {
  static std::vector<unsigned char> out;
  out.resize(in.rawSize);
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  std::size_t bytes = 0;
  for (const std::string& data : in.idat) {
    std::size_t got = 0;
    // Taking the size through got allows output shorter than the buffer; with a null pointer
    // there, libdeflate would demand an exact fill. An RGB picture needs less than rawSize, which
    // allows for 4 bytes per pixel.
    libdeflate_zlib_decompress(inflater, data.data(), data.size(), out.data(), out.size(), &got);
    bytes += got;
  }
  libdeflate_free_decompressor(inflater);
  return bytes;
}

[[gnu::noinline]] std::size_t stageZlibInflate(const Input& in) {
  static std::vector<unsigned char> out;
  out.resize(in.rawSize);
  std::size_t bytes = 0;
  for (const std::string& data : in.idat) {
    // uncompress reads got as the room available and overwrites it with the bytes written, so it
    // is set anew for each picture.
    uLongf got = static_cast<uLongf>(out.size());
    uncompress(out.data(), &got, reinterpret_cast<const Bytef*>(data.data()),
               static_cast<uLong>(data.size()));
    bytes += got;
  }
  return bytes;
}

// Cuts every picture into blocks through blockPixels, which fills block and returns the bytes
// used. Each call overwrites the last; adding block[0] to the result makes the written pixels
// count as used.
[[gnu::noinline]] std::size_t stageShuffle(const Input& in, const ScreenVideoEncoder& encoder) {
  unsigned char block[kMaxBlockBytes];
  std::size_t bytes = 0;
  const int count = encoder.columns() * encoder.rows();
  for (const Bitmap& picture : in.pictures) {
    for (int index = 0; index < count; ++index) {
      bytes += encoder.blockPixels(picture, index, block);
    }
  }
  return bytes + block[0];
}

// The same bytes as the shuffle, a block row (32 pixels) at a time, with no reordering.
[[gnu::noinline]] std::size_t stageMemcpy(const Input& in) {
  static std::vector<unsigned char> out;
  out.resize(static_cast<std::size_t>(in.width) * in.height * 3);
  std::size_t bytes = 0;
  const std::size_t rowBytes = static_cast<std::size_t>(in.width) * 3;
  for (const auto& rgb : in.rgb) {
    for (std::size_t start = 0; start < rgb.size(); start += rowBytes) {
      for (std::size_t x = 0; x < rowBytes; x += 32 * 3) {
        // The last piece of a row may be short: at a width of 100 pixels a row is 300 bytes,
        // copied as 96, 96, 96 and 12.
        const std::size_t piece = std::min<std::size_t>(32 * 3, rowBytes - x);
        std::memcpy(out.data() + start + x, rgb.data() + start + x, piece);
        bytes += piece;
      }
    }
  }
  return bytes + out[0];
}

// Compresses the blocks load prepared, so no shuffling is timed here. The compressor comes from
// the caller, which keeps its set-up out of the figure.
[[gnu::noinline]] std::size_t stageCode(const Input& in, BlockCompressor& compressor) {
  std::vector<unsigned char> out;
  std::size_t bytes = 0;
  const int columns = (in.width + 31) / 32;
  for (const auto& frame : in.blocks) {
    for (std::size_t index = 0; index < frame.size(); ++index) {
      // The compressor needs each block's row length, and only the last column can be narrower
      // than 32 pixels. At a width of 100 there are 4 columns; block 7 is in column 3, starts at
      // pixel 96 and has rows of 4 pixels, 12 bytes.
      const int left = static_cast<int>(index % columns) * 32;
      const auto rowBytes = static_cast<std::size_t>(std::min(32, in.width - left)) * 3;
      compressor.compress(frame[index].data(), frame[index].size(), rowBytes, out);
      // The same 2 bytes per block are added in stageLibdeflateCompress, so the two totals compare
      // like for like.
      bytes += out.size() + 2;
    }
  }
  return bytes;
}

[[gnu::noinline]] std::size_t stageLibdeflateCompress(const Input& in,
                                                      libdeflate_compressor* compressor) {
  // With a null compressor the bound holds for any level, so one buffer fits every block up to
  // kMaxBlockBytes.
  static std::vector<unsigned char> out(libdeflate_zlib_compress_bound(nullptr, kMaxBlockBytes));
  std::size_t bytes = 0;
  for (const auto& frame : in.blocks) {
    for (const auto& block : frame) {
      bytes +=
          libdeflate_zlib_compress(compressor, block.data(), block.size(), out.data(), out.size()) +
          2;
    }
  }
  return bytes;
}

// ---

bool load(Input& in, const std::vector<std::string>& paths,
          std::unique_ptr<ScreenVideoEncoder>& encoder, WorkerPool& pool) {
  for (const std::string& path : paths) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Result<Bitmap> picture = png::decode(bytes);
    if (!picture) {
      std::fprintf(stderr, "flv_stage_bench: cannot decode %s: %s\n", path.c_str(),
                   picture.error().c_str());
      return false;
    }
    // The first picture sets the size, the block grid and the buffer sizes for the whole run, so
    // all the files are to share its dimensions.
    if (in.pictures.empty()) {
      in.width = picture->width();
      in.height = picture->height();
      encoder = std::make_unique<ScreenVideoEncoder>(in.width, in.height, in.level, pool);
      // Room for 8-bit RGBA rows, each led by PNG's filter byte: 1080x720 gives (4320 + 1) * 720 =
      // 3111120 bytes.
      in.rawSize = (static_cast<std::size_t>(in.width) * 4 + 1) * in.height;
    }
    // Must come before the next line, which moves bytes away; likewise the picture is moved only
    // at the end, after its blocks and RGB rows are taken.
    in.idat.push_back(joinedIdat(bytes));
    in.files.push_back(std::move(bytes));
    std::vector<std::vector<unsigned char>> blocks;
    for (int index = 0; index < encoder->columns() * encoder->rows(); ++index) {
      // Starts at full size because blockPixels tells the real size only after writing, then
      // shrinks to it.
      std::vector<unsigned char> block(kMaxBlockBytes);
      block.resize(encoder->blockPixels(*picture, index, block.data()));
      blocks.push_back(std::move(block));
    }
    in.blocks.push_back(std::move(blocks));
    std::vector<unsigned char> rgb;
    rgb.reserve(picture->pixels().size() * 3);
    for (std::uint32_t pixel : picture->pixels()) {
      // Red is in bits 16 to 23, and each cast keeps the low byte: 0xFF102030 becomes 10 20 30,
      // the alpha dropped.
      rgb.push_back(static_cast<unsigned char>(pixel >> 16));
      rgb.push_back(static_cast<unsigned char>(pixel >> 8));
      rgb.push_back(static_cast<unsigned char>(pixel));
    }
    in.rgb.push_back(std::move(rgb));
    in.pictures.push_back(std::move(*picture));
  }
  return !in.pictures.empty();
}

// Best of passes runs of stage, in ms per frame.
double bestMsPerFrame(int passes, std::size_t frames, const std::function<std::size_t()>& stage,
                      std::size_t& result) {
  // The minimum is kept because other load on the machine only adds time. Passes of 30, 24 and 27
  // ms over 3 frames give 8 ms per frame. passes and frames must be at least 1; main and load see
  // to that. result ends as the last pass's value.
  double best = std::numeric_limits<double>::max();
  for (int pass = 0; pass < passes; ++pass) {
    const auto begin = std::chrono::steady_clock::now();
    result = stage();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    best = std::min(best, ms);
  }
  return best / static_cast<double>(frames);
}

}  // namespace

int main(int argc, char** argv) {
  Input in;
  int passes = 5;
  std::string only;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--level" && i + 1 < argc) {
      in.level = std::atoi(argv[++i]);
    } else if (arg == "--passes" && i + 1 < argc) {
      passes = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--stage" && i + 1 < argc) {
      only = argv[++i];
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "Usage: flv_stage_bench [--level N] [--passes N] [--stage NAME] PNG...\n");
    return 2;
  }
  // Declared before the encoder, which is built with a reference to it, so that it is destroyed
  // after the encoder.
  WorkerPool pool(1);
  std::unique_ptr<ScreenVideoEncoder> encoder;
  if (!load(in, paths, encoder, pool)) return 1;
  BlockCompressor ours(in.level, kMaxBlockBytes);
  // Uses the libdeflate level that BlockCompressor maps in.level to, so that both coders are
  // compared at matching settings.
  libdeflate_compressor* floor =
      libdeflate_alloc_compressor(BlockCompressor::libdeflateLevel(in.level));

  // name is the key that --stage, ms, results and floorOf share, so a renamed stage must change in
  // all of them; label is only printed.
  struct Stage {
    const char* name;
    const char* label;
    std::function<std::size_t()> run;
  };
  const std::vector<Stage> stages = {
      {"decode", "PNG decode, ours", [&] { return stageDecode(in); }},
      {"spng", "  floor: libspng to RGB", [&] { return stageSpng(in); }},
      {"libdeflate-inflate", "  floor: libdeflate inflate alone",
       [&] { return stageLibdeflateInflate(in); }},
      {"zlib-inflate", "  floor: zlib inflate alone", [&] { return stageZlibInflate(in); }},
      {"shuffle", "Pixel shuffle to block rows, ours", [&] { return stageShuffle(in, *encoder); }},
      {"memcpy", "  floor: memcpy of the same bytes", [&] { return stageMemcpy(in); }},
      {"code", "Block coding, ours", [&] { return stageCode(in, ours); }},
      {"libdeflate-compress", "  floor: libdeflate_zlib_compress",
       [&] { return stageLibdeflateCompress(in, floor); }},
  };
  std::map<std::string, double> ms;
  std::map<std::string, std::size_t> results;
  for (const Stage& stage : stages) {
    if (!only.empty() && only != stage.name) continue;
    ms[stage.name] = bestMsPerFrame(passes, in.files.size(), stage.run, results[stage.name]);
  }
  // The table needs figures from all the stages, so a run limited by --stage skips it.
  if (only.empty()) {
    std::printf("%zu frames %dx%d, level %d (libdeflate %d), 1 thread, best of %d\n",
                in.files.size(), in.width, in.height, in.level,
                BlockCompressor::libdeflateLevel(in.level), passes);
    std::printf("%-38s %10s %9s\n", "stage", "ms/frame", "x floor");
    // Only these three get a ratio: 6 ms against a floor of 4 ms prints 1.50x. The other stages
    // print their time alone.
    const std::map<std::string, std::string> floorOf = {
        {"decode", "libdeflate-inflate"}, {"shuffle", "memcpy"}, {"code", "libdeflate-compress"}};
    for (const Stage& stage : stages) {
      const auto floorName = floorOf.find(stage.name);
      if (floorName == floorOf.end()) {
        std::printf("%-38s %10.3f\n", stage.label, ms[stage.name]);
      } else {
        std::printf("%-38s %10.3f %8.2fx\n", stage.label, ms[stage.name],
                    ms[stage.name] / ms[floorName->second]);
      }
    }
    std::printf("Block bytes per frame: ours %zu, libdeflate alone %zu\n",
                results["code"] / in.files.size(),
                results["libdeflate-compress"] / in.files.size());
    std::printf("Sum of our stages: %.3f ms/frame; of the floors (libdeflate): %.3f\n",
                ms["decode"] + ms["shuffle"] + ms["code"],
                ms["libdeflate-inflate"] + ms["memcpy"] + ms["libdeflate-compress"]);
  }
  libdeflate_free_compressor(floor);
  return 0;
}
