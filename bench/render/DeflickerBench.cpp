// Milliseconds per frame of the deflicker's own work on real frames: measuring a frame's light
// and scaling it, on one thread; beside it the PNG decode, which a render repeats for the
// frames whose light it measures beyond what its memory budget holds.
//
//   deflicker_bench FRAMES_DIR COUNT   reads capturedFrame1.png ... COUNT

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "format/Png.h"
#include "platform/Files.h"
#include "video/Deflicker.h"

namespace {

using namespace kadrel;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: deflicker_bench FRAMES_DIR COUNT\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const int count = std::atoi(argv[2]);
  Files files;
  std::vector<Bitmap> frames;
  const auto decoding = Clock::now();
  for (int k = 1; k <= count; ++k) {
    const auto bytes = files.read(folder / ("capturedFrame" + std::to_string(k) + ".png"));
    if (!bytes) return 1;
    auto frame = png::decode(*bytes);
    if (!frame) return 1;
    frames.push_back(std::move(*frame));
  }
  const double decodeMs = millisecondsSince(decoding);
  const auto measuring = Clock::now();
  std::vector<FrameLight> lights;
  for (const Bitmap& frame : frames) lights.push_back(Deflicker::measure(frame));
  const double measureMs = millisecondsSince(measuring);
  const Deflicker deflicker(lights, Deflicker::kDefaultWindow);
  const auto scaling = Clock::now();
  for (std::size_t k = 0; k < frames.size(); ++k) Deflicker::apply(deflicker.gain(k), frames[k]);
  const double applyMs = millisecondsSince(scaling);
  std::printf(
      "deflicker %dx%d: measure %.2f ms/frame  apply %.2f ms/frame  total %.2f ms/frame  "
      "(PNG read and decode %.2f ms/frame)\n",
      frames.front().width(), frames.front().height(), measureMs / count, applyMs / count,
      (measureMs + applyMs) / count, decodeMs / count);
  return 0;
}
