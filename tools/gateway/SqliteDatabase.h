#pragma once

#include <filesystem>
#include <map>
#include <memory>

#include "SqlDatabase.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kadrel {

// The gateway's records in one SQLite file, readable by its owner alone: the single-machine
// default, with nothing to set up. While a gateway has it open, SQLite's write-ahead log and its
// index lie beside it ("-wal", "-shm"); the last one to close it folds the log back in.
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
  // Prepared statements by their text, run under rowsLock().
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace kadrel
