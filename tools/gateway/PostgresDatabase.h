#pragma once

#include <memory>
#include <string>

#include "SqlDatabase.h"

struct pg_conn;

namespace kadrel {

// The gateway's records on a PostgreSQL server shared by every node: one connection per node,
// made again once when the server dropped it. The address is a libpq connection URI
// (postgresql://HOST:PORT/DATABASE); a password comes from PGPASSWORD or ~/.pgpass, never the
// address given on the command line.
class PostgresDatabase final : public SqlDatabase {
 public:
  [[nodiscard]] static Result<std::unique_ptr<PostgresDatabase>> open(const std::string& address);
  ~PostgresDatabase() override;

  Result<std::vector<Row>> run(const std::string& sql,
                               const std::vector<Value>& parameters) override;
  const char* engine() const override { return "postgresql"; }

 protected:
  // Every node's transactions take one advisory lock, so that two nodes starting at once
  // migrate the schema one after the other.
  const char* beginExclusive() const override {
    return "BEGIN; SELECT pg_advisory_xact_lock(1264357)";
  }

 private:
  PostgresDatabase(std::string address, pg_conn* connection)
      : address_(std::move(address)), connection_(connection) {}
  std::string problem(const std::string& what) const;

  std::string address_;
  pg_conn* connection_;
};

}  // namespace kadrel
