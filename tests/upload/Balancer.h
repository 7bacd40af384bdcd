#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestApp.h"

namespace kadrel {

// HAProxy on a free port of 127.0.0.1, sending each request to the next of the given ports in
// turn (round-robin, no stickiness) among those that take connections, until the object ends.
// port() is 0 when it did not start (problem() says why).
class Balancer {
 public:
  explicit Balancer(const std::vector<int>& ports);
  ~Balancer();
  Balancer(const Balancer&) = delete;
  Balancer& operator=(const Balancer&) = delete;

  int port() const { return port_; }
  const std::string& problem() const { return problem_; }

 private:
  TempDir dir_;
  pid_t process_ = -1;
  int port_ = 0;
  std::string problem_;
};

}  // namespace kadrel
