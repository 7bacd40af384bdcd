// Encodes raw BGR frames (as FFmpeg's rawvideo bgr24 writes them) through SimpleFlvWriter and
// prints the frame rate reached. The clock runs from the first byte read to the writer's
// completion notice, so reading and converting the frames count, as they do for FFmpeg.
//
//   flv_bench RAW_FILE WIDTH HEIGHT OUT.flv [LEVEL] [WORKERS]
//
// It also makes the "natural" test footage, a scene like a camera sees it: soft shapes that
// drift from frame to frame under sensor noise:
//
//   flv_bench --natural RAW_FILE WIDTH HEIGHT FRAMES

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/Cpus.h"
#include "platform/RealtimeLoop.h"
#include "platform/WorkerPool.h"
#include "video/SimpleFlvWriter.h"

namespace {

using kadrel::Bitmap;
using kadrel::SimpleFlvWriter;
using kadrel::Status;

// Smooth value noise: a lattice of random heights, blended with a smooth step.
class ValueNoise {
 public:
  explicit ValueNoise(std::uint32_t seed) {
    for (auto& v : lattice_) v = static_cast<float>(next(seed) % 256);
  }
  float at(float x, float y) const {
    const int xi = static_cast<int>(std::floor(x));
    const int yi = static_cast<int>(std::floor(y));
    const float fx = smooth(x - xi);
    const float fy = smooth(y - yi);
    const float top = mix(cell(xi, yi), cell(xi + 1, yi), fx);
    const float bottom = mix(cell(xi, yi + 1), cell(xi + 1, yi + 1), fx);
    return mix(top, bottom, fy);
  }
  static std::uint32_t next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }

 private:
  static float smooth(float t) { return t * t * (3 - 2 * t); }
  static float mix(float a, float b, float t) { return a + (b - a) * t; }
  float cell(int x, int y) const { return lattice_[(x & 63) + (y & 63) * 64]; }
  float lattice_[64 * 64];
};

int makeNatural(const char* path, int width, int height, int frames) {
  std::ofstream out(path, std::ios::binary);
  const ValueNoise red(1), green(2), blue(3);
  std::uint32_t grain = 12345;
  std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
  for (int f = 0; f < frames; ++f) {
    const float drift = f * 0.05f;
    unsigned char* dst = bgr.data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const float u = x / 90.0f + drift;
        const float v = y / 90.0f;
        const float base = red.at(u, v) * 0.6f + red.at(u * 4, v * 4) * 0.3f;
        const float channels[3] = {blue.at(u, v + drift) * 0.5f + base * 0.4f,
                                   green.at(u, v) * 0.4f + base * 0.6f, base + 20};
        for (float c : channels) {
          // Sensor grain: a triangular spread of about +-6 levels.
          const int noise =
              static_cast<int>(ValueNoise::next(grain) % 7) + static_cast<int>(grain >> 29) - 6;
          *dst++ = static_cast<unsigned char>(std::clamp(static_cast<int>(c) + noise, 0, 255));
        }
      }
    }
    out.write(reinterpret_cast<const char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()));
  }
  return out ? 0 : 1;
}

bool readFrame(std::ifstream& in, std::vector<unsigned char>& bgr, Bitmap& frame) {
  if (!in.read(reinterpret_cast<char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()))) {
    return false;
  }
  const unsigned char* src = bgr.data();
  for (auto& pixel : frame.pixels()) {
    pixel = 0xFF000000u | static_cast<std::uint32_t>(src[2]) << 16 |
            static_cast<std::uint32_t>(src[1]) << 8 | src[0];
    src += 3;
  }
  return true;
}

// Reads the next frame on its own thread while the current one is coded, and hands a frame
// over once the one before is saved, as the render pipeline does.
Status encodeAll(kadrel::RealtimeLoop& loop, SimpleFlvWriter& writer, std::ifstream& in, int width,
                 int height, const std::filesystem::path& out, int& frames) {
  if (Status created = writer.createFile(loop, out, width, height, 30); !created) return created;
  std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
  auto current = std::make_shared<Bitmap>(width, height, true);
  bool more = readFrame(in, bgr, *current);
  Status result;
  std::function<void()> next = [&] {
    if (!more) {
      if (Status closing = writer.closeFile([&](Status closed) {
            result = closed;
            loop.quit();
          });
          !closing) {
        result = closing;
        loop.quit();
      }
      return;
    }
    auto following = std::make_shared<Bitmap>(width, height, true);
    auto reading = std::make_shared<std::future<bool>>(
        std::async(std::launch::async, [&, following] { return readFrame(in, bgr, *following); }));
    Status handed = writer.saveFrame(current, [&, following, reading](Status saved) {
      more = reading->get();
      if (!saved) {
        result = saved;
        loop.quit();
        return;
      }
      ++frames;
      current = following;
      next();
    });
    if (!handed) {
      reading->wait();
      result = handed;
      loop.quit();
    }
  };
  loop.post(next);
  loop.run();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--natural") {
    return makeNatural(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  }
  if (argc < 5) {
    std::fprintf(stderr, "Usage: flv_bench RAW_FILE WIDTH HEIGHT OUT.flv [LEVEL] [WORKERS]\n");
    return 2;
  }
  const int width = std::atoi(argv[2]);
  const int height = std::atoi(argv[3]);
  kadrel::Files files;
  // The thread budget of the coding; 0 is one thread per CPU.
  const int asked = argc > 6 ? std::atoi(argv[6]) : 0;
  const int budget = asked > 0 ? asked : kadrel::availableCpus();
  kadrel::WorkerPool workers(kadrel::WorkerPool::threadsForBudget(budget));
  SimpleFlvWriter writer(files, workers);
  if (argc > 5) writer.setCompressionLevel(std::atoi(argv[5]));

  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(argv[1], std::ios::binary);
  kadrel::RealtimeLoop loop;
  int frames = 0;
  const Status status = encodeAll(loop, writer, in, width, height, argv[4], frames);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!status) {
    std::fprintf(stderr, "flv_bench: %s\n", status.error().c_str());
    return 1;
  }
  std::printf("frames %d seconds %.3f fps %.1f workers %d level %d\n", frames, seconds,
              frames / seconds, budget, writer.compressionLevel());
  return 0;
}
