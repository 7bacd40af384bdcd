// A capture of one frame a second mirrored to a real S3 store (the throwaway Ceph RADOS gateway
// of the tests) that goes away for a while: how many frames wait, the memory the mirror takes
// meanwhile, and how long it takes to catch up once the store is back. The capture's time is the
// virtual loop's, so ten minutes pass in seconds; the copies are real requests, timed on the
// wall clock.
//
//   mirror_bench CEPH_DIR WORK_DIR AWAY_SECONDS AFTER_SECONDS FRAME_BYTES
//     CEPH_DIR is a store started by tests/support/ceph-server.sh (bench/mirror/mirror.sh
//     starts one). The store is stopped after 10 s of capture, started again AWAY_SECONDS later,
//     and the capture goes on for AFTER_SECONDS more.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "capture/Capture.h"
#include "capture/FrameMirror.h"
#include "platform/Files.h"
#include "platform/NoCamera.h"
#include "platform/curl/CurlObjectStore.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

constexpr double kFrameMs = 1000;
constexpr int kBeforeAwaySeconds = 10;

long residentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  }
  return -1;
}

std::string environmentOf(const std::string& file, const std::string& name) {
  std::ifstream env(file);
  std::string line;
  while (std::getline(env, line)) {
    if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
  }
  return {};
}

bool runScript(const std::string& command, const std::string& cephDir) {
  const std::string line = std::string(KADREL_CEPH_SCRIPT) + " " + command + " '" + cephDir + "'";
  return std::system(line.c_str()) == 0;
}

struct Waiting : FrameMirrorListener {
  void waitingChanged(std::size_t frames) override { waiting = frames; }
  void storeAway(const std::string&, double) override { ++tries; }
  void storeBack() override { back = true; }
  void caughtUp() override {}
  std::size_t waiting = 0;
  int tries = 0;
  bool back = false;
  Lifetime lifetime;
};

int run(const std::string& cephDir, const std::filesystem::path& work, int awaySeconds,
        int afterSeconds, std::size_t frameBytes) {
  const std::string env = cephDir + "/env";
  ObjectStoreAddress address;
  address.endpoint = environmentOf(env, "KADREL_TEST_S3_ENDPOINT");
  address.bucket = environmentOf(env, "KADREL_TEST_S3_BUCKET");
  address.prefix = "bench-" + std::to_string(::getpid());
  const ObjectStoreCredentials credentials{environmentOf(env, "AWS_ACCESS_KEY_ID"),
                                           environmentOf(env, "AWS_SECRET_ACCESS_KEY")};
  VirtualLoop loop;
  Files files;
  NoCamera camera;
  Services services{loop, files, camera, Paths{work, work}, {}, work, nullptr};
  const auto folder = work / "Kadrel" / "tmp" / "tempCaptured_1";
  std::filesystem::create_directories(folder);
  std::ofstream(Capture::recordPathOf(folder)) << "<kadrel_capture/>";

  FrameMirror mirror(services, std::make_shared<CurlObjectStore>(address, credentials));
  Waiting waiting;
  mirror.listen({waiting, waiting.lifetime.watch()});
  mirror.follow(folder);
  std::mt19937 generator(1);
  std::string bytes(frameBytes, '\0');
  int frame = 0;
  const auto captureFor = [&](int seconds) {
    for (int second = 0; second < seconds; ++second) {
      for (char& byte : bytes) byte = static_cast<char>(generator());
      const auto file = folder / ("capturedFrame" + std::to_string(++frame) + ".png");
      std::ofstream(file, std::ios::binary) << bytes;
      mirror.frameAdded(file);
      loop.advance(kFrameMs);
    }
  };
  const long startKiB = residentKiB("VmRSS:");
  captureFor(kBeforeAwaySeconds);
  if (!runScript("stop-gateway", cephDir)) return 1;
  captureFor(awaySeconds);
  const std::size_t waitingAtReturn = mirror.waiting();
  const long awayKiB = residentKiB("VmRSS:");
  if (!runScript("start-gateway", cephDir)) return 1;
  const double backAtMs = loop.now();
  const auto wallBegin = std::chrono::steady_clock::now();
  double caughtUpAtMs = -1;
  for (int second = 0; second < afterSeconds || caughtUpAtMs < 0; ++second) {
    if (second < afterSeconds) {
      captureFor(1);
    } else {
      loop.advance(kFrameMs);
    }
    if (caughtUpAtMs < 0 && mirror.waiting() == 0) caughtUpAtMs = loop.now();
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
  loop.runUntilIdle();

  std::printf("frames: %d of %zu bytes, one a second; store away for %d s\n", frame, frameBytes,
              awaySeconds);
  std::printf("waiting when the store came back: %zu frames (%d failed tries while away)\n",
              waitingAtReturn, waiting.tries);
  std::printf(
      "resident memory: %ld KiB at the start, %ld KiB at the end of the outage, "
      "%ld KiB at most\n",
      startKiB, awayKiB, residentKiB("VmHWM:"));
  std::printf(
      "caught up %.0f s (capture time) after the store came back; the copies took "
      "%.1f s of wall time\n",
      (caughtUpAtMs - backAtMs) / 1000, wallSeconds);
  std::printf("idle at the end: %s\n", mirror.idle() ? "yes" : "no");
  return mirror.idle() ? 0 : 1;
}

}  // namespace
}  // namespace kadrel

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: mirror_bench CEPH_DIR WORK_DIR AWAY_SECONDS AFTER_SECONDS FRAME_BYTES\n");
    return 2;
  }
  return kadrel::run(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                     static_cast<std::size_t>(std::atol(argv[5])));
}
