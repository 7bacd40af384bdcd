#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kadrel {

// The kadrel-gateway program on a free port of 127.0.0.1 with data, database and store (none:
// the data folder), ended with TERM when the object ends unless kill() ended it first. port() is
// 0 when it did not listen.
class GatewayProcess {
 public:
  GatewayProcess(const std::filesystem::path& data, const std::string& database,
                 const std::string& store, const std::filesystem::path& log);
  ~GatewayProcess();
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  int port() const { return port_; }
  // Ends it at once, as a crash would (SIGKILL).
  void kill();

 private:
  void end(int signal);

  pid_t process_ = -1;
  int port_ = 0;
};

}  // namespace kadrel
