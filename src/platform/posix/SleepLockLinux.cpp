#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/SleepLock.h"

namespace kadrel {

namespace {

constexpr std::uint64_t kAnswerMicroseconds = 2'000'000;

std::uint64_t monotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000;
}

// What the login manager said: a descriptor of our own, or why there is none.
struct Answer {
  bool arrived = false;
  int descriptor = -1;
  std::string problem;
};

int answered(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto& answer = *static_cast<Answer*>(userdata);
  answer.arrived = true;
  if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
    answer.problem = std::string("the login manager gave no sleep lock: ") +
                     (error->message ? error->message : error->name);
    return 0;
  }
  int lent = -1;
  if (const int read = sd_bus_message_read(reply, "h", &lent); read < 0) {
    answer.problem = std::string("the login manager's answer holds no lock: ") + strerror(-read);
    return 0;
  }
  // The message owns the descriptor it carries; the lock keeps a copy that outlives it.
  answer.descriptor = fcntl(lent, F_DUPFD_CLOEXEC, 3);
  if (answer.descriptor < 0)
    answer.problem = std::string("cannot keep the lock: ") + strerror(errno);
  return 0;
}

// Sends the call and drives the connection until the answer or the deadline, which also bounds
// the connection's own handshake (sd-bus would give that 25 s).
Answer ask(sd_bus* bus, const std::string& who, const std::string& why) {
  Answer answer;
  sd_bus_slot* slot = nullptr;
  const int sent =
      sd_bus_call_method_async(bus, &slot, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", answered, &answer,
                               "ssss", "idle:sleep", who.c_str(), why.c_str(), "block");
  if (sent < 0) {
    answer.problem = std::string("cannot ask the login manager: ") + strerror(-sent);
    return answer;
  }
  const std::uint64_t deadline = monotonicMicroseconds() + kAnswerMicroseconds;
  while (!answer.arrived) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) {
      answer.problem = std::string("the system bus failed: ") + strerror(-processed);
      break;
    }
    if (processed > 0) continue;
    const std::uint64_t now = monotonicMicroseconds();
    if (now >= deadline) {
      answer.problem = "the login manager did not answer within 2 s";
      break;
    }
    const int waited = sd_bus_wait(bus, deadline - now);
    if (waited < 0 && waited != -EINTR) {
      answer.problem = std::string("the system bus failed: ") + strerror(-waited);
      break;
    }
  }
  sd_bus_slot_unref(slot);
  return answer;
}

}  // namespace

Result<SleepLock> SleepLock::take(const std::string& who, const std::string& why) {
  sd_bus* bus = nullptr;
  if (const int opened = sd_bus_open_system(&bus); opened < 0) {
    return Result<SleepLock>::failure(std::string("no system bus: ") + strerror(-opened));
  }
  const Answer answer = ask(bus, who, why);
  sd_bus_close_unref(bus);
  if (answer.descriptor < 0) return Result<SleepLock>::failure(answer.problem);
  return SleepLock(answer.descriptor);
}

SleepLock::SleepLock(SleepLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

SleepLock& SleepLock::operator=(SleepLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

SleepLock::~SleepLock() {
  // The login manager drops the lock when the last copy of its descriptor is closed.
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace kadrel
