#include "platform/posix/XdgLinks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <thread>

extern char** environ;

namespace kadrel {

// What a waiting thread needs of the object, which may be gone when xdg-open ends. The lock
// keeps the object, and so the loop that outlives it, standing while a report is posted.
struct XdgLinks::Reporter {
  FailureReport report;
  std::mutex mutex;
  bool alive = true;

  // Runs fn on the loop while the object lives; from any thread.
  static void post(const std::shared_ptr<Reporter>& reporter, EventLoop& loop,
                   std::function<void()> fn) {
    std::lock_guard lock(reporter->mutex);
    if (!reporter->alive) return;
    // On the loop thread, where the object is destroyed, the report checks again.
    loop.post([reporter, fn = std::move(fn)] {
      if (reporter->alive) fn();
    });
  }
};

namespace {

// An answer of xdg-mime is one desktop file name: anything longer is not one.
constexpr std::size_t kMaxAnswerBytes = 4096;

// A URI scheme: a letter, then letters, digits, "+", "-" or ".".
bool isScheme(const std::string& scheme) {
  const auto schemeCharacter = [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  };
  return !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme.front())) &&
         std::all_of(scheme.begin(), scheme.end(), schemeCharacter);
}

std::string readAll(int fd) {
  std::string text;
  char buffer[512];
  while (text.size() < kMaxAnswerBytes) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// Whether xdg-mime names a program for the scheme's addresses; false when it names none or
// cannot be run. Blocks until xdg-mime ends: on a thread of its own.
bool xdgMimeNamesHandler(const std::string& scheme) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-mime";
  std::string query = "query";
  std::string which = "default";
  std::string type = "x-scheme-handler/" + scheme;
  char* argv[] = {program.data(), query.data(), which.data(), type.data(), nullptr};
  pid_t pid = 0;
  const bool spawned = posix_spawnp(&pid, "xdg-mime", &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  const std::string answer = spawned ? readAll(out[0]) : std::string();
  close(out[0]);
  int status = 0;
  const bool succeeded =
      spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return succeeded && answer.find_first_not_of(" \t\r\n") != std::string::npos;
}

}  // namespace

XdgLinks::XdgLinks(EventLoop& loop, FailureReport onLateFailure)
    : loop_(loop), reporter_(std::make_shared<Reporter>()) {
  reporter_->report = std::move(onLateFailure);
}

XdgLinks::~XdgLinks() {
  std::lock_guard lock(reporter_->mutex);
  reporter_->alive = false;
}

std::string XdgLinks::noProgramText(const std::string& url) {
  const std::size_t colon = url.find(':');
  std::string scheme = colon == std::string::npos ? url : url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return "No program on this computer opens " + scheme + ": links";
}

Status XdgLinks::open(const std::string& url) {
  if (url.empty() || url.front() == '-') return Status::failure("Not an address: " + url);
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    return Status::failure(noProgramText(url));
  }
  // xdg-open ends once a program took the address, or with a failure when none would.
  std::thread([pid, &loop = loop_, reporter = reporter_, message = noProgramText(url)] {
    int status = 0;
    const bool failed =
        waitpid(pid, &status, 0) == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!failed) return;
    Reporter::post(reporter, loop, [reporter, message] {
      if (reporter->report) reporter->report(message);
    });
  }).detach();
  return {};
}

void XdgLinks::hasHandler(const std::string& scheme, std::function<void(bool)> done) {
  std::thread([&loop = loop_, reporter = reporter_, scheme, done = std::move(done)] {
    // Nothing that is no scheme reaches xdg-mime's arguments.
    const bool handled = isScheme(scheme) && xdgMimeNamesHandler(scheme);
    Reporter::post(reporter, loop, [done, handled] { done(handled); });
  }).detach();
}

}  // namespace kadrel
