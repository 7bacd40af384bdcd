// The time of PNG decoding and encoding on given files, the median of many runs.
//
//   png_bench FILE...   for each file: decode ms, then encode ms and bytes at levels 1 and 6

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Timing.h"
#include "format/Png.h"

namespace {

using namespace kadrel;

constexpr int kRuns = 21;

int measure(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<Bitmap> picture = png::decode(bytes);
  if (!picture) {
    std::fprintf(stderr, "png_bench: cannot decode %s: %s\n", path, picture.error().c_str());
    return 1;
  }
  const double decode = bench::medianMs(kRuns, [&] { picture = png::decode(bytes); });
  std::printf("%s %dx%d decode %.2f ms", path, picture->width(), picture->height(), decode);
  for (int level : {1, 6}) {
    std::string encoded;
    const double encode = bench::medianMs(kRuns, [&] { encoded = png::encode(*picture, level); });
    std::printf("  level %d encode %.2f ms %zu bytes", level, encode, encoded.size());
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: png_bench FILE...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    if (int failed = measure(argv[i])) return failed;
  }
  return 0;
}
