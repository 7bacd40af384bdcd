#include "SqlRecords.h"

#include <charconv>
#include <fstream>

namespace kadrel {

namespace {

using Value = SqlDatabase::Value;
using Row = SqlDatabase::Row;

// The statements that bring the schema from version N to N + 1, at index N. A released
// version's statements never change: a new version adds its own.
const std::vector<std::vector<std::string>>& migrations() {
  static const std::vector<std::vector<std::string>> steps = {
      {
          "CREATE TABLE accounts (name TEXT PRIMARY KEY, hash TEXT NOT NULL)",
          "CREATE TABLE secrets (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
          "CREATE TABLE sessions (id TEXT PRIMARY KEY, account TEXT NOT NULL,"
          " digest TEXT NOT NULL, opened_seconds BIGINT NOT NULL)",
          "CREATE INDEX sessions_by_opening ON sessions (opened_seconds)",
          "CREATE TABLE login_failures (failure_key TEXT PRIMARY KEY, failed INTEGER NOT NULL,"
          " last_seconds BIGINT NOT NULL)",
          "CREATE INDEX login_failures_by_time ON login_failures (last_seconds)",
          "CREATE TABLE uploads (id TEXT PRIMARY KEY, name TEXT NOT NULL, session TEXT NOT NULL,"
          " account TEXT NOT NULL, bytes BIGINT NOT NULL, pieces INTEGER NOT NULL,"
          " touched_seconds BIGINT NOT NULL, staged_name TEXT UNIQUE)",
      },
  };
  return steps;
}

constexpr const char* kAccountsImported = "accounts file imported";
constexpr const char* kUploadColumns =
    "id, name, session, account, bytes, pieces, touched_seconds, staged_name";

std::int64_t number(const Value& value) {
  std::int64_t parsed = 0;
  if (value) std::from_chars(value->data(), value->data() + value->size(), parsed);
  return parsed;
}

std::string text(const Value& value) {
  return value.value_or("");
}

Value of(std::int64_t value) {
  return std::to_string(value);
}

GatewayRecords::Upload uploadOf(const Row& row) {
  return {text(row[0]),
          text(row[1]),
          text(row[2]),
          text(row[3]),
          static_cast<std::uint64_t>(number(row[4])),
          static_cast<std::uint32_t>(number(row[5])),
          number(row[6]),
          text(row[7])};
}

template <class T>
Result<T> failed(const std::string& error) {
  return Result<T>::failure(error);
}

}  // namespace

Result<std::unique_ptr<SqlRecords>> SqlRecords::open(std::unique_ptr<SqlDatabase> database) {
  std::unique_ptr<SqlRecords> records(new SqlRecords(std::move(database)));
  if (Status migrated = records->migrate(); !migrated) {
    return Result<std::unique_ptr<SqlRecords>>::failure(migrated.error());
  }
  return records;
}

Status SqlRecords::execute(const std::string& sql, const std::vector<Value>& parameters) {
  const auto rows = database_->run(sql, parameters);
  return rows ? Status() : Status::failure(rows.error());
}

Status SqlRecords::migrate() {
  return database_->transaction([this]() -> Status {
    if (Status made =
            execute("CREATE TABLE IF NOT EXISTS kadrel_schema (version INTEGER NOT NULL)", {});
        !made) {
      return made;
    }
    const Result<int> current = schemaVersion();
    if (!current) return Status::failure(current.error());
    if (*current > kSchemaVersion) {
      return Status::failure("The records are of a newer gateway (schema " +
                             std::to_string(*current) + "; this one knows up to " +
                             std::to_string(kSchemaVersion) + ")");
    }
    for (int version = *current; version < kSchemaVersion; ++version) {
      for (const std::string& statement : migrations()[static_cast<std::size_t>(version)]) {
        if (Status step = execute(statement, {}); !step) return step;
      }
      if (Status noted =
              execute("INSERT INTO kadrel_schema (version) VALUES ($1)", {of(version + 1)});
          !noted) {
        return noted;
      }
    }
    return {};
  });
}

Result<int> SqlRecords::schemaVersion() {
  const auto rows = database_->run("SELECT MAX(version) FROM kadrel_schema", {});
  if (!rows) return failed<int>(rows.error());
  return rows->empty() ? 0 : static_cast<int>(number(rows->front()[0]));
}

Status SqlRecords::importAccountsOnce(const std::filesystem::path& file) {
  return database_->transaction([&]() -> Status {
    const auto marked =
        database_->run("SELECT value FROM secrets WHERE name = $1", {kAccountsImported});
    if (!marked) return Status::failure(marked.error());
    if (!marked->empty()) return {};
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      const auto colon = line.find(':');
      if (colon == std::string::npos || colon == 0) continue;
      if (Status added = execute(
              "INSERT INTO accounts (name, hash) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
              {line.substr(0, colon), line.substr(colon + 1)});
          !added) {
        return added;
      }
    }
    return execute("INSERT INTO secrets (name, value) VALUES ($1, $2)",
                   {kAccountsImported, file.string()});
  });
}

Status SqlRecords::putAccount(const std::string& name, const std::string& hash) {
  return execute(
      "INSERT INTO accounts (name, hash) VALUES ($1, $2)"
      " ON CONFLICT (name) DO UPDATE SET hash = excluded.hash",
      {name, hash});
}

Result<std::optional<std::string>> SqlRecords::accountHash(const std::string& name) {
  const auto rows = database_->run("SELECT hash FROM accounts WHERE name = $1", {name});
  if (!rows) return failed<std::optional<std::string>>(rows.error());
  if (rows->empty()) return std::optional<std::string>();
  return std::optional<std::string>(text(rows->front()[0]));
}

Result<std::optional<std::string>> SqlRecords::someAccountHash() {
  const auto rows = database_->run("SELECT hash FROM accounts ORDER BY name LIMIT 1", {});
  if (!rows) return failed<std::optional<std::string>>(rows.error());
  if (rows->empty()) return std::optional<std::string>();
  return std::optional<std::string>(text(rows->front()[0]));
}

Result<std::string> SqlRecords::sharedSecret(const std::string& name, const std::string& proposed) {
  if (Status offered =
          execute("INSERT INTO secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
                  {name, proposed});
      !offered) {
    return failed<std::string>(offered.error());
  }
  const auto rows = database_->run("SELECT value FROM secrets WHERE name = $1", {name});
  if (!rows) return failed<std::string>(rows.error());
  if (rows->empty()) return failed<std::string>("The secret " + name + " was not kept");
  return text(rows->front()[0]);
}

Status SqlRecords::putSession(const std::string& id, const Session& session) {
  return execute(
      "INSERT INTO sessions (id, account, digest, opened_seconds) VALUES ($1, $2, $3, $4)",
      {id, session.account, session.digest, of(session.openedSeconds)});
}

Result<std::optional<GatewayRecords::Session>> SqlRecords::session(const std::string& id) {
  const auto rows =
      database_->run("SELECT account, digest, opened_seconds FROM sessions WHERE id = $1", {id});
  if (!rows) return failed<std::optional<Session>>(rows.error());
  if (rows->empty()) return std::optional<Session>();
  const Row& row = rows->front();
  return std::optional<Session>(Session{text(row[0]), text(row[1]), number(row[2])});
}

Status SqlRecords::removeSessionsOpenedBefore(std::int64_t seconds) {
  return execute("DELETE FROM sessions WHERE opened_seconds < $1", {of(seconds)});
}

Result<GatewayRecords::Failures> SqlRecords::failures(const std::string& key) {
  const auto rows = database_->run(
      "SELECT failed, last_seconds FROM login_failures WHERE failure_key = $1", {key});
  if (!rows) return failed<Failures>(rows.error());
  if (rows->empty()) return Failures{};
  return Failures{static_cast<int>(number(rows->front()[0])), number(rows->front()[1])};
}

Status SqlRecords::countFailure(const std::string& key, std::int64_t nowSeconds) {
  return execute(
      "INSERT INTO login_failures (failure_key, failed, last_seconds) VALUES ($1, 1, $2)"
      " ON CONFLICT (failure_key) DO UPDATE SET failed = login_failures.failed + 1,"
      " last_seconds = excluded.last_seconds",
      {key, of(nowSeconds)});
}

Status SqlRecords::clearFailures(const std::string& key) {
  return execute("DELETE FROM login_failures WHERE failure_key = $1", {key});
}

Status SqlRecords::forgetFailuresBefore(std::int64_t seconds) {
  return execute("DELETE FROM login_failures WHERE last_seconds < $1", {of(seconds)});
}

Status SqlRecords::beginUpload(const Upload& upload) {
  return execute(
      "INSERT INTO uploads (id, name, session, account, bytes, pieces, touched_seconds,"
      " staged_name) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
      {upload.id, upload.name, upload.session, upload.account,
       of(static_cast<std::int64_t>(upload.bytes)), of(upload.pieces), of(upload.touchedSeconds),
       upload.stagedName.empty() ? Value() : Value(upload.stagedName)});
}

Result<std::vector<GatewayRecords::Upload>> SqlRecords::uploads(
    const std::string& where, const std::vector<Value>& parameters) {
  const auto rows = database_->run(
      std::string("SELECT ") + kUploadColumns + " FROM uploads WHERE " + where, parameters);
  if (!rows) return failed<std::vector<Upload>>(rows.error());
  std::vector<Upload> found;
  for (const Row& row : *rows) found.push_back(uploadOf(row));
  return found;
}

Result<std::optional<GatewayRecords::Upload>> SqlRecords::upload(const std::string& id) {
  const auto found = uploads("id = $1", {id});
  if (!found) return failed<std::optional<Upload>>(found.error());
  if (found->empty()) return std::optional<Upload>();
  return std::optional<Upload>(found->front());
}

Result<std::optional<std::uint32_t>> SqlRecords::addPiece(const std::string& id,
                                                          std::uint64_t offset, std::uint64_t bytes,
                                                          std::int64_t nowSeconds) {
  const auto rows = database_->run(
      "UPDATE uploads SET bytes = bytes + $2, pieces = pieces + 1, touched_seconds = $3"
      " WHERE id = $1 AND staged_name IS NULL AND bytes = $4 RETURNING pieces - 1",
      {id, of(static_cast<std::int64_t>(bytes)), of(nowSeconds),
       of(static_cast<std::int64_t>(offset))});
  if (!rows) return failed<std::optional<std::uint32_t>>(rows.error());
  if (rows->empty()) return std::optional<std::uint32_t>();
  return std::optional<std::uint32_t>(static_cast<std::uint32_t>(number(rows->front()[0])));
}

Result<bool> SqlRecords::closeUpload(const std::string& id, const std::string& stagedName,
                                     std::int64_t nowSeconds, std::optional<std::uint64_t> bytes) {
  const auto rows =
      bytes ? database_->run(
                  "UPDATE uploads SET staged_name = $2, touched_seconds = $3, bytes = $4"
                  " WHERE id = $1 AND staged_name IS NULL RETURNING id",
                  {id, stagedName, of(nowSeconds), of(static_cast<std::int64_t>(*bytes))})
            : database_->run(
                  "UPDATE uploads SET staged_name = $2, touched_seconds = $3"
                  " WHERE id = $1 AND staged_name IS NULL RETURNING id",
                  {id, stagedName, of(nowSeconds)});
  if (!rows) return failed<bool>(rows.error());
  return !rows->empty();
}

Result<std::optional<GatewayRecords::Upload>> SqlRecords::stagedUpload(
    const std::string& stagedName) {
  const auto found = uploads("staged_name = $1", {stagedName});
  if (!found) return failed<std::optional<Upload>>(found.error());
  if (found->empty()) return std::optional<Upload>();
  return std::optional<Upload>(found->front());
}

Status SqlRecords::removeUpload(const std::string& id) {
  return execute("DELETE FROM uploads WHERE id = $1", {id});
}

Result<GatewayRecords::Usage> SqlRecords::usage(const std::string& account) {
  const auto rows = database_->run(
      "SELECT COUNT(CASE WHEN account = $1 AND staged_name IS NULL THEN 1 END),"
      " COUNT(CASE WHEN staged_name IS NULL THEN 1 END),"
      " COALESCE(SUM(CASE WHEN account = $1 THEN bytes ELSE 0 END), 0), COALESCE(SUM(bytes), 0)"
      " FROM uploads",
      {account});
  if (!rows) return failed<Usage>(rows.error());
  const Row& row = rows->front();
  return Usage{static_cast<std::size_t>(number(row[0])), static_cast<std::size_t>(number(row[1])),
               static_cast<std::uint64_t>(number(row[2])),
               static_cast<std::uint64_t>(number(row[3]))};
}

Result<std::vector<GatewayRecords::Upload>> SqlRecords::openUploads() {
  return uploads("staged_name IS NULL", {});
}

Result<std::optional<GatewayRecords::Upload>> SqlRecords::oldestOpenUpload(
    const std::string& account) {
  const auto found = uploads(
      "account = $1 AND staged_name IS NULL ORDER BY touched_seconds, id LIMIT 1", {account});
  if (!found) return failed<std::optional<Upload>>(found.error());
  if (found->empty()) return std::optional<Upload>();
  return std::optional<Upload>(found->front());
}

Result<std::vector<GatewayRecords::Upload>> SqlRecords::uploadsTouchedBefore(std::int64_t seconds) {
  return uploads("touched_seconds < $1 ORDER BY touched_seconds", {of(seconds)});
}

}  // namespace kadrel
