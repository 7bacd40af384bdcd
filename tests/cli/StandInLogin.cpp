/*
 * Connects to the given bus, claims the login manager's name and handles Inhibit calls until
 * destroyed. The constructor sets up the connection, then hands it to a thread looping in serve(),
 * which dispatches calls to inhibit(). That handler records the arguments and, if answers are
 * wanted, replies with a pipe's write end. The mutex guards the recorded calls and the read end,
 * which callers query from other threads.
 */
#include "StandInLogin.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace kadrel {

namespace {

// How long the serving thread waits for the bus before it looks whether it should end.
constexpr std::uint64_t kStopCheckMicroseconds = 50'000;

}  // namespace

StandInLogin::StandInLogin(const std::string& address, bool answers) : answers_(answers) {
  static const sd_bus_vtable manager[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END,
  };
  if (sd_bus_new(&bus_) < 0) return;
  if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
      sd_bus_start(bus_) < 0) {
    return;
  }
  // Object and name are in place before the thread starts, so the connection is used by one thread
  // at a time.
  if (sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", manager, this) < 0 ||
      sd_bus_request_name(bus_, "org.freedesktop.login1", 0) < 0) {
    return;
  }
  serving_ = true;
  thread_ = std::thread([this] { serve(); });
}

StandInLogin::~StandInLogin() {
  // The thread is joined before the connection is closed, since serve() may still be using it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (bus_) sd_bus_flush_close_unref(bus_);
  if (readEnd_ >= 0) close(readEnd_);
}

void StandInLogin::serve() {
  while (!stop_) {
    const int processed = sd_bus_process(bus_, nullptr);
    if (processed < 0) return;
    if (processed == 0) sd_bus_wait(bus_, kStopCheckMicroseconds);
  }
}

int StandInLogin::inhibit(sd_bus_message* call, void* self, sd_bus_error* error) {
  auto& login = *static_cast<StandInLogin*>(self);
  const char* words[4] = {};
  if (const int read =
          sd_bus_message_read(call, "ssss", &words[0], &words[1], &words[2], &words[3]);
      read < 0) {
    return read;
  }
  const std::lock_guard hold(login.mutex_);
  login.calls_.push_back(std::string(words[0]) + ", " + words[1] + ", " + words[2] + ", " +
                         words[3]);
  // Handled, and the caller waits for an answer that never comes.
  if (!login.answers_) return 1;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return sd_bus_error_set_errno(error, errno);
  // A new grant replaces the earlier pipe, so released() speaks of the latest lock.
  if (login.readEnd_ >= 0) close(login.readEnd_);
  login.readEnd_ = ends[0];
  // The reply carries a copy of the write end; the stand-in keeps none.
  const int replied = sd_bus_reply_method_return(call, "h", ends[1]);
  // Holding this end open would keep POLLHUP from arriving even after the caller let go.
  close(ends[1]);
  return replied < 0 ? replied : 1;
}

std::vector<std::string> StandInLogin::calls() const {
  const std::lock_guard hold(mutex_);
  return calls_;
}

bool StandInLogin::released() const {
  const std::lock_guard hold(mutex_);
  pollfd entry{readEnd_, POLLIN, 0};
  return readEnd_ >= 0 && poll(&entry, 1, 0) == 1 && (entry.revents & POLLHUP);
}

}  // namespace kadrel
