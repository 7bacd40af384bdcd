#pragma once

#include <sys/types.h>

#include <string>

namespace kadrel {

// A D-Bus daemon of the test's own (session configuration), ended with the object.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // Where clients connect; empty when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace kadrel
