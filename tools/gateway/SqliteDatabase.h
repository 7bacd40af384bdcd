#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "SqlDatabase.h"

namespace kadrel {

// The gateway's records in one SQLite file, readable by its owner alone: the single-machine
// default, with nothing to set up. While a gateway has it open, SQLite's write-ahead log and its
// index lie beside it ("-wal", "-shm"); the last one to close it folds the log back in. Reads
// outside a transaction run on connections of their own, beside one another and the writer.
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
  // One connection and the statements prepared on it, used by one thread at a time.
  class Connection;

  SqliteDatabase(std::filesystem::path file, std::unique_ptr<Connection> writer);
  Result<std::vector<Row>> read(const std::string& sql, const std::vector<Value>& parameters);
  // An idle reader, or a new one; none when the file cannot be opened again.
  std::unique_ptr<Connection> takeReader();

  std::filesystem::path file_;
  // Runs under rowsLock().
  std::unique_ptr<Connection> writer_;
  std::mutex readersLock_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;
};

}  // namespace kadrel
