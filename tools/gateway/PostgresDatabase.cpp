#include "PostgresDatabase.h"

#include <libpq-fe.h>

namespace kadrel {

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::open(const std::string& address) {
  PGconn* connection = PQconnectdb(address.c_str());
  std::unique_ptr<PostgresDatabase> database(new PostgresDatabase(address, connection));
  if (!connection || PQstatus(connection) != CONNECTION_OK) {
    return Result<std::unique_ptr<PostgresDatabase>>::failure(
        database->problem("The records database cannot be reached"));
  }
  // Notices (a table that exists already) are not the gateway's log.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  return database;
}

PostgresDatabase::~PostgresDatabase() {
  PQfinish(connection_);
}

std::string PostgresDatabase::problem(const std::string& what) const {
  std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return what + ": " + message;
}

Result<std::vector<SqlDatabase::Row>> PostgresDatabase::run(const std::string& sql,
                                                            const std::vector<Value>& parameters) {
  using Rows = Result<std::vector<Row>>;
  std::lock_guard lock(rowsLock());
  // A connection that the server dropped is made again, outside a transaction only.
  if (PQstatus(connection_) != CONNECTION_OK &&
      PQtransactionStatus(connection_) != PQTRANS_INTRANS) {
    PQreset(connection_);
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const Value& parameter : parameters) {
    values.push_back(parameter ? parameter->data() : nullptr);
    lengths.push_back(parameter ? static_cast<int>(parameter->size()) : 0);
  }
  // Without parameters a text may hold several statements (BEGIN and its lock).
  PGresult* result = parameters.empty()
                         ? PQexec(connection_, sql.c_str())
                         : PQexecParams(connection_, sql.c_str(), static_cast<int>(values.size()),
                                        nullptr, values.data(), lengths.data(), nullptr, 0);
  std::unique_ptr<PGresult, void (*)(PGresult*)> owned(result, PQclear);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    return Rows::failure(problem("The records cannot be read or written"));
  }
  std::vector<Row> rows;
  for (int r = 0; r < PQntuples(result); ++r) {
    Row row;
    for (int c = 0; c < PQnfields(result); ++c) {
      if (PQgetisnull(result, r, c)) {
        row.emplace_back(std::nullopt);
      } else {
        row.emplace_back(std::string(PQgetvalue(result, r, c),
                                     static_cast<std::size_t>(PQgetlength(result, r, c))));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace kadrel
