#include "SqliteDatabase.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <map>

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

class SqliteDatabase::Connection {
 public:
  // Each thread that uses a connection has it to itself: SQLite need not lock it.
  static std::unique_ptr<Connection> open(const std::filesystem::path& file, int flags) {
    auto connection = std::make_unique<Connection>();
    const int opened = sqlite3_open_v2(
        file.c_str(), &connection->handle_,
        flags | SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (opened == SQLITE_OK) sqlite3_busy_timeout(connection->handle_, kBusyMilliseconds);
    connection->opened_ = opened == SQLITE_OK;
    return connection;
  }

  Connection() = default;
  ~Connection() {
    for (const auto& [text, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close_v2(handle_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool opened() const { return opened_; }
  bool execute(const char* sql) {
    return sqlite3_exec(handle_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  std::string problem(const std::string& what) const {
    return what + ": " + (handle_ ? sqlite3_errmsg(handle_) : "out of memory");
  }

  Result<std::vector<Row>> run(const std::string& sql, const std::vector<Value>& parameters) {
    using Rows = Result<std::vector<Row>>;
    // The same few statements run for every piece: each is prepared once.
    sqlite3_stmt*& statement = statements_[sql];
    if (!statement) {
      const std::string text = sqliteParameters(sql);
      if (sqlite3_prepare_v3(handle_, text.c_str(), static_cast<int>(text.size()),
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
      const int bound = parameters[i] ? sqlite3_bind_text(statement, index, parameters[i]->data(),
                                                          static_cast<int>(parameters[i]->size()),
                                                          SQLITE_TRANSIENT)
                                      : sqlite3_bind_null(statement, index);
      if (bound != SQLITE_OK) return Rows::failure(problem("A record value cannot be bound"));
    }
    std::vector<Row> rows;
    for (;;) {
      const int stepped = sqlite3_step(statement);
      if (stepped == SQLITE_DONE) return rows;
      if (stepped != SQLITE_ROW)
        return Rows::failure(problem("The records cannot be read or written"));
      rows.push_back(rowOf(statement));
    }
  }

 private:
  static Row rowOf(sqlite3_stmt* statement) {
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
    return row;
  }

  sqlite3* handle_ = nullptr;
  bool opened_ = false;
  // Prepared statements by their text.
  std::map<std::string, sqlite3_stmt*> statements_;
};

SqliteDatabase::SqliteDatabase(std::filesystem::path file, std::unique_ptr<Connection> writer)
    : file_(std::move(file)), writer_(std::move(writer)) {}

SqliteDatabase::~SqliteDatabase() = default;

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::open(const std::filesystem::path& file) {
  using Opened = Result<std::unique_ptr<SqliteDatabase>>;
  // The records hold password hashes: the file is its owner's alone, made so before SQLite
  // makes it with the umask's mode.
  if (const int made = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); made >= 0) {
    ::close(made);
  }
  std::unique_ptr<Connection> writer = Connection::open(file, SQLITE_OPEN_CREATE);
  if (!writer->opened()) {
    return Opened::failure(writer->problem("The records " + file.string() + " cannot be opened"));
  }
  // Every piece of an upload on a store that does not count them is one commit: in WAL mode with
  // synchronous=NORMAL a commit is a write to the log without a wait for the disk, and readers
  // never wait for the writer. A commit lost to a power cut ends its upload, whose next piece then
  // finds another offset.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    if (!writer->execute(pragma)) {
      return Opened::failure(writer->problem("The records " + file.string() + " cannot be set up"));
    }
  }
  return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(file, std::move(writer)));
}

Result<std::vector<SqlDatabase::Row>> SqliteDatabase::run(const std::string& sql,
                                                          const std::vector<Value>& parameters) {
  // A read within a transaction must see the transaction's own writes.
  if (sql.starts_with("SELECT") && !inTransactionHere()) return read(sql, parameters);
  std::lock_guard lock(rowsLock());
  return writer_->run(sql, parameters);
}

Result<std::vector<SqlDatabase::Row>> SqliteDatabase::read(const std::string& sql,
                                                           const std::vector<Value>& parameters) {
  std::unique_ptr<Connection> reader = takeReader();
  if (!reader) {
    std::lock_guard lock(rowsLock());
    return writer_->run(sql, parameters);
  }
  Result<std::vector<Row>> rows = reader->run(sql, parameters);
  std::lock_guard lock(readersLock_);
  idleReaders_.push_back(std::move(reader));
  return rows;
}

std::unique_ptr<SqliteDatabase::Connection> SqliteDatabase::takeReader() {
  {
    std::lock_guard lock(readersLock_);
    if (!idleReaders_.empty()) {
      std::unique_ptr<Connection> reader = std::move(idleReaders_.back());
      idleReaders_.pop_back();
      return reader;
    }
  }
  std::unique_ptr<Connection> reader = Connection::open(file_, 0);
  if (!reader->opened()) return nullptr;
  return reader;
}

}  // namespace kadrel
