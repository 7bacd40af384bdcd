#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <list>
#include <optional>
#include <sstream>
#include <thread>

#include "CliRun.h"
#include "PrivateBus.h"
#include "StandInLogin.h"
#include "capture/Capture.h"
#include "format/Png.h"
#include "format/Xml.h"
#include "platform/Files.h"
#include "platform/curl/CurlObjectStore.h"
#include "support/CephServer.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"

namespace kadrel::cli {
namespace {

// No test reaches the machine's system bus; a test that wants one starts its own.
const ScopedEnvironment noSystemBus("DBUS_SYSTEM_BUS_ADDRESS",
                                    "unix:path=/nonexistent/kadrel-system-bus");
// What every capture here says before it starts.
const std::string kNoBusLine =
    "kadrel-cli capture: the machine may go to sleep during the capture (no system bus: No such "
    "file or directory).\n";

CliRun capture(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"capture"};
  args.insert(args.end(), words.begin(), words.end());
  return runInProcess(args);
}

extern "C" char** environ;

// kadrel-cli capture as a child process, its standard output read line by line.
class CaptureChild {
 public:
  explicit CaptureChild(const std::vector<std::string>& words) {
    std::vector<std::string> args = {KADREL_BINARY_DIR "/tools/kadrel-cli", "capture"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
  }
  ~CaptureChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
    if (output_ >= 0) close(output_);
  }

  bool started() const { return pid_ > 0 && output_ >= 0; }
  // The next line without its end, or nothing when the output ended or no line came within
  // 60 s (a child that hangs fails the test instead of holding it).
  std::optional<std::string> line() {
    std::size_t end;
    while ((end = pending_.find('\n')) == std::string::npos) {
      pollfd ready{output_, POLLIN, 0};
      char chunk[4096];
      int readable;
      do {
        readable = poll(&ready, 1, 60000);
      } while (readable < 0 && errno == EINTR);
      const ssize_t got = readable == 1 ? read(output_, chunk, sizeof chunk) : 0;
      if (got <= 0) {
        if (pending_.empty()) return std::nullopt;
        end = pending_.size();
        break;
      }
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
    std::string result = pending_.substr(0, end);
    pending_.erase(0, std::min(end + 1, pending_.size()));
    lines.push_back(result);
    return result;
  }
  // Reads until a line starting with prefix; false when the output ended first.
  bool readUntil(const std::string& prefix) {
    while (const auto next = line()) {
      if (next->starts_with(prefix)) return true;
    }
    return false;
  }
  void signal(int number) { kill(pid_, number); }
  // The exit status, or 128 + the signal that ended the child. A child that has not ended
  // within 60 s is killed, so that a hang fails the test instead of holding it.
  int wait() {
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > giveUp) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::vector<std::string> lines;

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string pending_;
};

// The frames left under their final names in a capture folder, by number; each must decode.
std::map<int, Bitmap> framesIn(const std::filesystem::path& folder) {
  std::map<int, Bitmap> frames;
  for (const auto& entry : Files().list(folder)) {
    if (!entry.name.starts_with("capturedFrame") || entry.extension != "png") continue;
    const int number = std::stoi(entry.name.substr(13));
    const auto bytes = Files().read(entry.path);
    Result<Bitmap> picture = bytes ? png::decode(*bytes) : Result<Bitmap>(bytes.status());
    EXPECT_TRUE(picture.ok()) << entry.name << " does not decode: " << picture.error();
    if (picture) frames.emplace(number, std::move(*picture));
  }
  return frames;
}

std::string recorded(const std::filesystem::path& folder, const std::string& value) {
  const auto parent = folder.parent_path() / (folder.filename().string() + ".xml");
  const auto text = Files().read(parent);
  const auto record = text ? XmlRecord::parse(*text) : Result<XmlRecord>(text.status());
  return record ? record->value(value) : "(no record)";
}

TEST(CaptureCommand, OneFrameIntoANewCaptureFolderEndsWithItsPath) {
  TempDir root;
  Files files;
  const auto existing = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
  ASSERT_TRUE(files.write(existing / "capturedFrame1.png", "older capture").ok());

  const CliRun result =
      capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
               "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, exitOk) << result.err;
  const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_2";
  EXPECT_NE(result.out.find("capturedFrame1.png"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(folder.string() + "\n"), std::string::npos) << result.out;
  const auto frame = files.read(folder / "capturedFrame1.png");
  ASSERT_TRUE(frame.ok());
  const auto picture = png::decode(*frame);
  ASSERT_TRUE(picture.ok()) << picture.error();
  EXPECT_EQ(picture->width(), 360);
  EXPECT_EQ(picture->height(), 240);
  EXPECT_EQ(files.read(existing / "capturedFrame1.png").value_or(""), "older capture");
}

TEST(CaptureCommand, RefusesWhatItCannotDo) {
  TempDir root;
  const std::string storage = root.path().string();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--camera", "test", "--frames", "3", "--storage-root", storage},
       exitUsage,
       "kadrel-cli capture: --every is needed."},
      {{"--camera", "test", "--every", "soon", "--storage-root", storage},
       exitUsage,
       "kadrel-cli capture: --every needs a duration such as 10s, 5m, 8h or 1h30m, not 'soon': it "
       "does not start with a number."},
      {{"--camera", "test", "--every", "5s", "--frames", "2", "--for", "10s", "--storage-root",
        storage},
       exitUsage,
       "kadrel-cli capture: Give either --frames or --for, not both."},
      {{"--camera", "test", "--every", "5s", "--resolution", "big", "--storage-root", storage},
       exitUsage,
       "kadrel-cli capture: --resolution needs WIDTHxHEIGHT, not 'big'."},
      // The largest frame a video holds is 4095 x 4095.
      {{"--camera", "test", "--every", "5s", "--resolution", "4096x4096", "--storage-root",
        storage},
       exitUsage,
       "kadrel-cli capture: --resolution needs WIDTHxHEIGHT, not '4096x4096'."},
      {{"--camera", "test", "--every", "5s", "--storage-root", ""},
       exitUsage,
       "kadrel-cli capture: --storage-root needs a folder, not an empty text."},
      {{"--camera", "test", "--resume", "tempCaptured_1", "--every", "5s", "--storage-root",
        storage},
       exitUsage,
       "kadrel-cli capture: --resume goes on with the capture's own settings: give only --camera "
       "and --storage-root with it."},
      {{"--camera", "test", "--resume", "tempCaptured_1", "--continue-unfinished", "--storage-root",
        storage},
       exitUsage,
       "kadrel-cli capture: Give either --resume or --continue-unfinished, not both."},
      {{"--camera", "/etc/passwd", "--every", "5s", "--storage-root", storage},
       exitUsage,
       "kadrel-cli capture: --camera: \"/etc/passwd\" is not a camera; use auto, test, none, "
       "/dev/video0 to /dev/video255, rtsp://…, http(s)://…, file:PATH or lavfi:GRAPH."},
      {{"--camera", "test", "--resume", "tempCaptured_7", "--storage-root", storage},
       exitFailed,
       kNoBusLine +
           "kadrel-cli capture: Cannot continue tempCaptured_7: No such file or directory"},
  };
  for (const Case& c : cases) {
    const CliRun result = capture(c.words);
    EXPECT_EQ(result.status, c.status) << c.message;
    EXPECT_EQ(result.err.substr(0, c.message.size() + 1), c.message + "\n");
  }
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1"));
}

TEST(CaptureCommand, AFolderThatCannotBeMadeSaysWhyAndLeavesNothing) {
  // /proc/self takes no new folders: the storage is not full, the folder cannot be there.
  const CliRun result = capture(
      {"--camera", "test", "--every", "1s", "--frames", "1", "--storage-root", "/proc/self"});
  EXPECT_EQ(result.status, exitFailed);
  EXPECT_EQ(
      result.err,
      kNoBusLine +
          "kadrel-cli capture: Cannot save frames (No such file or directory): capture stopped "
          "after 0 frames\n");
  EXPECT_EQ(result.out, "");
}

TEST(CaptureCommand, CtrlCEndsTheCaptureAndKeepsEveryFrame) {
  TempDir root;
  CaptureChild child({"--camera", "test", "--every", "1s", "--resolution", "360x240",
                      "--storage-root", root.path().string()});
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("frame 2 "));
  child.signal(SIGINT);
  while (child.line()) {
  }
  EXPECT_EQ(child.wait(), exitOk);
  const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
  ASSERT_FALSE(child.lines.empty());
  EXPECT_EQ(child.lines.back(), folder.string());
  const auto frames = framesIn(folder);
  const auto printed = std::count_if(child.lines.begin(), child.lines.end(),
                                     [](const std::string& l) { return l.starts_with("frame "); });
  EXPECT_GE(frames.size(), 2u);
  EXPECT_EQ(static_cast<long>(frames.size()), printed);
  EXPECT_EQ(Files().removePartials(folder), 0);
  EXPECT_EQ(recorded(folder, "ended"), "yes");
}

TEST(CaptureCommand, AServiceStopOrAClosedTerminalEndsCleanlyAndTheNextRunGoesOn) {
  for (const auto& [name, number] : {std::pair{"TERM", SIGTERM}, {"HUP", SIGHUP}}) {
    TempDir root;
    const std::vector<std::string> service = {"--camera",
                                              "test",
                                              "--every",
                                              "1s",
                                              "--resolution",
                                              "360x240",
                                              "--storage-root",
                                              root.path().string(),
                                              "--continue-unfinished"};
    const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
    std::size_t kept = 0;
    {
      CaptureChild child(service);
      ASSERT_TRUE(child.started()) << name;
      ASSERT_TRUE(child.readUntil("frame 2 ")) << name;
      child.signal(number);
      while (child.line()) {
      }
      EXPECT_EQ(child.wait(), exitOk) << name;
      ASSERT_FALSE(child.lines.empty()) << name;
      EXPECT_EQ(child.lines.back(), folder.string()) << name;
      kept = framesIn(folder).size();
      EXPECT_GE(kept, 2u) << name;
      EXPECT_EQ(Files().removePartials(folder), 0) << name;
      EXPECT_EQ(recorded(folder, "ended"), "no") << name;
    }
    CaptureChild next(service);
    ASSERT_TRUE(next.started()) << name;
    ASSERT_TRUE(next.readUntil("frame " + std::to_string(kept + 1) + " ")) << name;
    next.signal(SIGINT);
    while (next.line()) {
    }
    EXPECT_EQ(next.wait(), exitOk) << name;
    EXPECT_FALSE(Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_2")) << name;
    EXPECT_EQ(recorded(folder, "ended"), "yes") << name;
  }
}

TEST(CaptureCommand, AKilledCaptureLeavesWholeFramesAndGoesOnWhereItStopped) {
  struct Case {
    const char* moment;
    std::string resolution;
    // Kill once this frame's partial file shows (while it is written), else after its line.
    bool whileWriting;
  };
  for (const Case& c : {Case{"after a frame was renamed", "360x240", false},
                        Case{"while a frame is written", "4095x4095", true}}) {
    TempDir root;
    const auto folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
    {
      CaptureChild child({"--camera", "test", "--every", "1s", "--frames", "3", "--resolution",
                          c.resolution, "--storage-root", root.path().string()});
      ASSERT_TRUE(child.started());
      ASSERT_TRUE(child.readUntil("frame 1 ")) << c.moment;
      if (c.whileWriting) {
        const auto partial = Files::partialPathOf(folder / "capturedFrame2.png");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Files().exists(partial) && !Files().exists(folder / "capturedFrame2.png") &&
               std::chrono::steady_clock::now() < giveUp) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      }
      child.signal(SIGKILL);
      EXPECT_EQ(child.wait(), 128 + SIGKILL);
    }
    const auto left = framesIn(folder);
    ASSERT_FALSE(left.empty()) << c.moment;
    EXPECT_EQ(left.begin()->first, 1);
    EXPECT_EQ(left.rbegin()->first, static_cast<int>(left.size())) << c.moment;
    EXPECT_EQ(recorded(folder, "ended"), "no") << c.moment;

    CaptureChild resumed(
        {"--camera", "test", "--resume", "tempCaptured_1", "--storage-root", root.path().string()});
    ASSERT_TRUE(resumed.started());
    while (resumed.line()) {
    }
    EXPECT_EQ(resumed.wait(), exitOk) << c.moment;
    ASSERT_FALSE(resumed.lines.empty());
    if (left.size() < 3) {
      EXPECT_TRUE(
          resumed.lines.front().starts_with("frame " + std::to_string(left.size() + 1) + " "))
          << c.moment << ": " << resumed.lines.front();
    }
    EXPECT_EQ(resumed.lines.back(), folder.string());
    const auto frames = framesIn(folder);
    ASSERT_EQ(frames.size(), 3u) << c.moment;
    for (const auto& [number, picture] : frames) {
      EXPECT_EQ(std::to_string(picture.width()) + "x" + std::to_string(picture.height()),
                c.resolution)
          << c.moment << " frame " << number;
    }
    EXPECT_EQ(Files().removePartials(folder), 0) << c.moment;
    EXPECT_EQ(recorded(folder, "ended"), "yes") << c.moment;
  }
}

// What a service restarted after a power cut runs: the same options each time.
TEST(CaptureCommand, ContinueUnfinishedGoesOnWithTheLastUnfinishedCaptureElseStartsOne) {
  TempDir root;
  const auto tmp = root.path() / "Kadrel" / "tmp";
  const std::vector<std::string> service = {"--camera",
                                            "test",
                                            "--every",
                                            "1s",
                                            "--frames",
                                            "1",
                                            "--storage-root",
                                            root.path().string(),
                                            "--continue-unfinished"};
  // Nothing unfinished: a new capture by the options given.
  const CliRun first = capture(service);
  ASSERT_EQ(first.status, exitOk) << first.err;
  EXPECT_NE(first.out.find((tmp / "tempCaptured_1").string() + "\n"), std::string::npos)
      << first.out;
  ASSERT_EQ(recorded(tmp / "tempCaptured_1", "ended"), "yes");

  // tempCaptured_1 cut off with one of its two frames taken, by its own settings.
  Files files;
  const auto record = tmp / "tempCaptured_1.xml";
  std::string text = files.read(record).value_or("");
  for (const auto& [from, to] : {std::pair{"<ended>yes</ended>", "<ended>no</ended>"},
                                 {"<limitValue>1</limitValue>", "<limitValue>2</limitValue>"}}) {
    ASSERT_NE(text.find(from), std::string::npos) << text;
    text.replace(text.find(from), std::string(from).size(), to);
  }
  ASSERT_TRUE(files.write(record, text).ok());
  const CliRun resumed = capture(service);
  ASSERT_EQ(resumed.status, exitOk) << resumed.err;
  EXPECT_EQ(resumed.out.rfind("frame 2 ", 0), 0u) << resumed.out;
  EXPECT_EQ(framesIn(tmp / "tempCaptured_1").size(), 2u);
  EXPECT_EQ(recorded(tmp / "tempCaptured_1", "ended"), "yes");
  EXPECT_FALSE(files.exists(tmp / "tempCaptured_2"));

  // Now that it ended, the next run starts anew.
  const CliRun next = capture(service);
  ASSERT_EQ(next.status, exitOk) << next.err;
  EXPECT_EQ(framesIn(tmp / "tempCaptured_2").size(), 1u) << next.out;
}

TEST(CaptureCommand, HoldsTheLoginManagersSleepLockWhileItCaptures) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  StandInLogin login(bus.address(), true);
  ASSERT_TRUE(login.serving());
  const ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  const std::string lock = "idle:sleep, kadrel-cli, Capturing a time-lapse, block";
  TempDir root;
  {
    CaptureChild child({"--camera", "test", "--every", "5m", "--resolution", "360x240",
                        "--storage-root", root.path().string()});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.readUntil("frame 1 "));
    EXPECT_EQ(login.calls(), std::vector<std::string>{lock});
    EXPECT_FALSE(login.released());
    child.signal(SIGINT);
    while (child.line()) {
    }
    EXPECT_EQ(child.wait(), exitOk);
  }
  // In-process the lock outlives no capture, and a granted lock goes unmentioned.
  const CliRun result =
      capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
               "--storage-root", root.path().string()});
  EXPECT_EQ(result.status, exitOk);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(login.calls(), (std::vector<std::string>{lock, lock}));
  EXPECT_TRUE(login.released());
}

TEST(CaptureCommand, WithoutASleepLockSaysTheMachineMaySleepAndCaptures) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  struct Case {
    std::string systemBus;
    bool silentLoginManager;
    std::string line;
  };
  const std::string line = "kadrel-cli capture: the machine may go to sleep during the capture (";
  const std::vector<Case> cases = {
      {"unix:path=/nonexistent/kadrel-system-bus", false,
       line + "no system bus: No such file or directory).\n"},
      {bus.address(), false,
       line + "the login manager gave no sleep lock: The name org.freedesktop.login1 was not "
              "provided by any .service files).\n"},
      {bus.address(), true, line + "the login manager did not answer within 2 s).\n"},
  };
  for (const Case& c : cases) {
    std::optional<StandInLogin> silent;
    if (c.silentLoginManager) {
      ASSERT_TRUE(silent.emplace(bus.address(), false).serving());
    }
    const ScopedEnvironment systemBus("DBUS_SYSTEM_BUS_ADDRESS", c.systemBus);
    TempDir root;
    const CliRun result =
        capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
                 "--storage-root", root.path().string()});
    EXPECT_EQ(result.status, exitOk) << c.line;
    EXPECT_EQ(result.err, c.line);
    EXPECT_TRUE(
        Files().exists(root.path() / "Kadrel" / "tmp" / "tempCaptured_1" / "capturedFrame1.png"))
        << c.line;
  }
}

TEST(CaptureCommand, ACameraNameItCannotMakeIsAUsageError) {
  TempDir root;
  const std::string devices = "auto, test, none or /dev/video0 to /dev/video255";
  const std::string every =
      "auto, test, none, /dev/video0 to /dev/video255, rtsp://…, http(s)://…, file:PATH or "
      "lavfi:GRAPH";
  for (const auto& [name, accepted] :
       {std::pair{"/dev/video1234", devices}, {"/dev/sda", devices}, {"", every}, {"-x", every}}) {
    const CliRun result =
        capture({"--camera", name, "--every", "5s", "--storage-root", root.path().string()});
    EXPECT_EQ(result.status, 2) << name;
    EXPECT_EQ(result.err.rfind("kadrel-cli capture: --camera: \"" + std::string(name) +
                                   "\" is not a camera; use " + accepted + ".\n",
                               0),
              0u)
        << result.err;
  }
  EXPECT_FALSE(Files().exists(root.path() / "Kadrel"));
}

TEST(CaptureCommand, CapturingFromTheTestCameraLoadsNoFfmpeg) {
  TempDir root;
  const CliRun result =
      capture({"--camera", "test", "--every", "5s", "--frames", "1", "--resolution", "360x240",
               "--storage-root", root.path().string()});
  ASSERT_EQ(result.status, exitOk) << result.err;
  std::ifstream maps("/proc/self/maps");
  std::stringstream mapped;
  mapped << maps.rdbuf();
  for (const char* library :
       {"libavformat", "libavcodec", "libavdevice", "libswscale", "kadrel-camera-ffmpeg"}) {
    EXPECT_EQ(mapped.str().find(library), std::string::npos) << library;
  }
}

// A capture folder of its own and a folder of the test store for it, with the store's keys in
// the environment of the capture children.
class MirroredCapture : public testing::Test {
 protected:
  void SetUp() override {
    Result<CephServer*> shared = CephServer::shared();
    ASSERT_TRUE(shared) << shared.error();
    server = *shared;
    keys.emplace_back("AWS_ACCESS_KEY_ID", server->credentials().accessKey);
    keys.emplace_back("AWS_SECRET_ACCESS_KEY", server->credentials().secretKey);
    keys.emplace_back("AWS_SHARED_CREDENTIALS_FILE", std::nullopt);
  }

  // capture with words, into root, mirrored.
  std::vector<std::string> mirrored(std::vector<std::string> words) const {
    for (const std::string& word :
         {std::string("--camera"), std::string("test"), std::string("--storage-root"),
          root.path().string(), std::string("--mirror"), server->addressText(prefix)}) {
      words.push_back(word);
    }
    return words;
  }

  // Every frame of the folder and its record, as the store holds them, are the files on disk
  // byte for byte.
  void expectMirrored(std::size_t frames) const {
    CurlObjectStore store(server->address(prefix), server->credentials());
    const auto stored = [&store](const std::string& key) {
      return readObject(store, key).value_or("(not in the store)");
    };
    Result<std::vector<ObjectInfo>> listed = store.list("tempCaptured_1/");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), frames);
    for (std::size_t frame = 1; frame <= frames; ++frame) {
      const std::string name = "capturedFrame" + std::to_string(frame) + ".png";
      EXPECT_TRUE(stored("tempCaptured_1/" + name) == Files().read(folder / name).value_or(""))
          << name << " differs in the store";
    }
    EXPECT_EQ(stored("tempCaptured_1.xml"),
              Files().read(Capture::recordPathOf(folder)).value_or("(no record)"));
  }

  CephServer* server = nullptr;
  std::list<ScopedEnvironment> keys;
  TempDir root;
  const std::string prefix = "cli/" + root.path().filename().string();
  const std::filesystem::path folder = root.path() / "Kadrel" / "tmp" / "tempCaptured_1";
};

TEST_F(MirroredCapture, EveryFrameGoesThroughAStoreThatGoesAwayAndComesBack) {
  CaptureChild child(mirrored({"--every", "1s", "--frames", "6", "--resolution", "360x240"}));
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.readUntil("frame 2 "));
  ASSERT_TRUE(server->stopGateway());
  const std::unique_ptr<CephServer, void (*)(CephServer*)> restart(
      server, [](CephServer* store) { store->startGateway().ignoreFailure(); });
  // The capture goes on at its pace while the store is away.
  ASSERT_TRUE(child.readUntil("Mirror away ("));
  ASSERT_TRUE(child.readUntil("frame 4 "));
  ASSERT_TRUE(server->startGateway());
  while (child.line()) {
  }
  EXPECT_EQ(child.wait(), exitOk);
  const auto said = [&child](const std::string& start) {
    return std::any_of(child.lines.begin(), child.lines.end(),
                       [&start](const std::string& line) { return line.starts_with(start); });
  };
  EXPECT_TRUE(said("Mirror back, ")) << testing::PrintToString(child.lines);
  EXPECT_EQ(child.lines.back(), folder.string());
  EXPECT_EQ(recorded(folder, "ended"), "yes");
  expectMirrored(6);

  // A render from the mirror is the render of the frames on disk.
  const std::string fromMirror = (root.path() / "from-mirror.flv").string();
  const std::string fromDisk = (root.path() / "from-disk.flv").string();
  const CliRun rendered =
      runInProcess({"render", server->addressText(prefix), "--out", fromMirror});
  ASSERT_EQ(rendered.status, exitOk) << rendered.err;
  EXPECT_EQ(rendered.out, "Wrote 6 frames to " + fromMirror + "\n");
  const CliRun local = runInProcess({"render", folder.string(), "--out", fromDisk});
  ASSERT_EQ(local.status, exitOk) << local.err;
  EXPECT_TRUE(Files().read(fromMirror).value_or("mirror") ==
              Files().read(fromDisk).value_or("disk"));

  const CliRun empty =
      runInProcess({"render", server->addressText(prefix + "-none"), "--out", fromMirror});
  EXPECT_EQ(empty.status, exitFailed);
  EXPECT_EQ(empty.err,
            "kadrel-cli render: No mirrored frames in s3://kadrel-test/" + prefix + "-none\n");
}

TEST_F(MirroredCapture, AKilledCaptureContinuedGoesOnMirroringWhereItStopped) {
  {
    CaptureChild child(mirrored({"--every", "1s", "--frames", "4", "--resolution", "360x240"}));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.readUntil("frame 2 "));
    child.signal(SIGKILL);
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
  }
  CaptureChild resumed(mirrored({"--resume", "tempCaptured_1"}));
  ASSERT_TRUE(resumed.started());
  while (resumed.line()) {
  }
  EXPECT_EQ(resumed.wait(), exitOk);
  expectMirrored(4);
}

}  // namespace
}  // namespace kadrel::cli
