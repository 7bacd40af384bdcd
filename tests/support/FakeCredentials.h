#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/Credentials.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"

namespace kadrel {

// A protected store in memory that answers on the loop, as the real one does. With running
// false it behaves like a desktop where no Secret Service runs: every call fails.
class FakeCredentials : public Credentials {
 public:
  static constexpr const char* kNotRunning = "no Secret Service is running";

  explicit FakeCredentials(EventLoop& loop) : loop_(loop) {}

  void lookup(const std::string& entry, Found found) override {
    answer([this, entry, found = std::move(found)] {
      if (!running) return found(Status::failure(kNotRunning));
      const auto it = entries.find(entry);
      found(it == entries.end() ? std::nullopt : std::optional<std::string>(it->second));
    });
  }
  void store(const std::string& entry, const std::string& secret, Done done) override {
    answer([this, entry, secret, done = std::move(done)] {
      if (!running) return done(Status::failure(kNotRunning));
      entries[entry] = secret;
      done(Status());
    });
  }
  void remove(const std::string& entry, Done done) override {
    answer([this, entry, done = std::move(done)] {
      if (!running) return done(Status::failure(kNotRunning));
      entries.erase(entry);
      done(Status());
    });
  }

  bool running = true;
  std::map<std::string, std::string> entries;

 private:
  template <class Fn>
  void answer(Fn fn) {
    loop_.post(lifetime_.guard(std::move(fn)));
  }

  EventLoop& loop_;
  Lifetime lifetime_;
};

}  // namespace kadrel
