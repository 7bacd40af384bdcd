#include "platform/posix/XdgLinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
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
};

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
    std::lock_guard lock(reporter->mutex);
    if (!reporter->alive) return;
    // On the loop thread, where the object is destroyed, the report checks again.
    loop.post([reporter, message] {
      if (reporter->alive && reporter->report) reporter->report(message);
    });
  }).detach();
  return {};
}

}  // namespace kadrel
