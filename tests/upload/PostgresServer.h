#pragma once

#include <string>

#include "support/TestApp.h"

namespace kadrel {

// A throwaway PostgreSQL server of tests/support/postgres-server.sh in a folder of its own,
// stopped when the object ends. address() is empty when it did not start (started() says why).
class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool started() const { return !address_.empty(); }
  // "postgresql:///postgres?host=…&user=kadrel".
  const std::string& address() const { return address_; }
  // What the script said when it failed.
  const std::string& problem() const { return problem_; }

 private:
  TempDir dir_;
  std::string address_;
  std::string problem_;
};

}  // namespace kadrel
