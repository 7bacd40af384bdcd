#include "SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace kadrel {

namespace {

// How long a statement waits for another process's writer before it fails.
constexpr int kBusyMilliseconds = 5000;

// SQLite numbers its parameters ?1, ?2 …: the same order as $1, $2 ….
std::string sqliteParameters(const std::string& sql) {
  std::string out = sql;
  for (char& c : out) {
    if (c == '$') c = '?';
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::filesystem::path& file) {
  // The records hold password hashes: the file is its owner's alone, made so before SQLite
  // makes it with the umask's mode.
  if (const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); made >= 0) {
    ::close(made);
  }
  sqlite3* connection = nullptr;
  const int opened = sqlite3_open_v2(
      file.c_str(), &connection,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_EXRESCODE,
      nullptr);
  std::unique_ptr<SqliteDatabase> database(new SqliteDatabase(connection));
  if (opened != SQLITE_OK) {
    return Result<std::unique_ptr<SqliteDatabase>>::failure(
        database->problem("The records " + file.string() + " cannot be opened"));
  }
  sqlite3_busy_timeout(connection, kBusyMilliseconds);
  // Every piece of an upload on a store that does not count them is one commit: in WAL mode with
  // synchronous=NORMAL a commit is a write to the log without a wait for the disk, and readers
  // never wait for the writer. A commit lost to a power cut ends its upload, whose next piece then
  // finds another offset.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    if (sqlite3_exec(connection, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
      return Result<std::unique_ptr<SqliteDatabase>>::failure(
          database->problem("The records " + file.string() + " cannot be set up"));
    }
  }
  return database;
}

SqliteDatabase::~SqliteDatabase() {
  for (const auto& [text, statement] : statements_) sqlite3_finalize(statement);
  sqlite3_close_v2(connection_);
}

std::string SqliteDatabase::problem(const std::string& what) const {
  return what + ": " + (connection_ ? sqlite3_errmsg(connection_) : "out of memory");
}

Result<std::vector<SqlDatabase::Row>> SqliteDatabase::run(const std::string& sql,
                                                          const std::vector<Value>& parameters) {
  using Rows = Result<std::vector<Row>>;
  std::lock_guard lock(rowsLock());
  // The same few statements run for every piece: each is prepared once.
  sqlite3_stmt*& statement = statements_[sql];
  if (!statement) {
    const std::string text = sqliteParameters(sql);
    if (sqlite3_prepare_v3(connection_, text.c_str(), static_cast<int>(text.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      statements_.erase(sql);
      return Rows::failure(problem("A record statement cannot be prepared"));
    }
  }
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(statement, [](sqlite3_stmt* used) {
    sqlite3_clear_bindings(used);
    return sqlite3_reset(used);
  });
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const int bound =
        parameters[i] ? sqlite3_bind_text(statement, index, parameters[i]->data(),
                                          static_cast<int>(parameters[i]->size()), SQLITE_TRANSIENT)
                      : sqlite3_bind_null(statement, index);
    if (bound != SQLITE_OK) return Rows::failure(problem("A record value cannot be bound"));
  }
  std::vector<Row> rows;
  for (;;) {
    const int stepped = sqlite3_step(statement);
    if (stepped == SQLITE_DONE) return rows;
    if (stepped != SQLITE_ROW)
      return Rows::failure(problem("The records cannot be read or written"));
    Row row;
    for (int column = 0; column < sqlite3_column_count(statement); ++column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      if (value) {
        row.emplace_back(
            std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
      } else {
        row.emplace_back(std::nullopt);
      }
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace kadrel
