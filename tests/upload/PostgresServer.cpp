/*
 * Starts a PostgreSQL server through a shell script in a subfolder of the object's temporary
 * folder, and stops it there only if the start gave an address.
 */
#include "PostgresServer.h"

#include <gtest/gtest.h>

#include "video/FlvTestFiles.h"

namespace kadrel {

namespace {

std::string script() {
  return std::string(KADREL_SOURCE_DIR) + "/tests/support/postgres-server.sh";
}

}  // namespace

PostgresServer::PostgresServer() {
  const testing::CommandResult started =
      testing::runCommand(script() + " start '" + (dir_.path() / "pg").string() + "' 2>&1");
  std::string output = started.output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  // Standard error is merged into the output, so a warning printed ahead of the address counts as
  // a failed start and the whole text becomes the problem.
  if (started.exitStatus == 0 && output.rfind("postgresql://", 0) == 0) {
    address_ = output;
  } else {
    problem_ = output;
  }
}

PostgresServer::~PostgresServer() {
  if (started()) {
    testing::runCommand(script() + " stop '" + (dir_.path() / "pg").string() + "' 2>&1");
  }
}

}  // namespace kadrel
