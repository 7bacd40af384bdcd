#pragma once

#include <filesystem>
#include <memory>

#include "SqlDatabase.h"

struct sqlite3;

namespace kadrel {

// The gateway's records in one SQLite file, readable by its owner alone: the single-machine
// default, with nothing to set up. The journal exists only while a change is written, so the data
// folder holds one file of records at rest.
class SqliteDatabase final : public SqlDatabase {
 public:
  // Opens or creates the file.
  [[nodiscard]] static Result<std::unique_ptr<SqliteDatabase>> open(
      const std::filesystem::path& file);
  ~SqliteDatabase() override;

  Result<std::vector<Row>> run(const std::string& sql,
                               const std::vector<Value>& parameters) override;
  const char* engine() const override { return "sqlite"; }

 protected:
  const char* beginExclusive() const override { return "BEGIN IMMEDIATE"; }

 private:
  explicit SqliteDatabase(sqlite3* connection) : connection_(connection) {}
  std::string problem(const std::string& what) const;

  sqlite3* connection_;
};

}  // namespace kadrel
