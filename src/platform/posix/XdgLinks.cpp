#include "platform/posix/XdgLinks.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kadrel {

Status XdgLinks::open(const std::string& url) {
  if (url.empty() || url.front() == '-') return Status::failure("Not an address: " + url);
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (error != 0) return Status::failure(std::string("Cannot open links: ") + std::strerror(error));
  // Reap the child without blocking the loop.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return {};
}

}  // namespace kadrel
