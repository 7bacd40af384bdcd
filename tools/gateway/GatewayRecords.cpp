/*
 * Chooses the database engine from the setting, lays the SQL records over it and imports the
 * accounts kept in the data folder. Each step hands ownership to the next, and the first failure
 * ends the opening with its own error.
 */
#include "GatewayRecords.h"

#include "PostgresDatabase.h"
#include "SqlRecords.h"
#include "SqliteDatabase.h"

namespace kadrel {

namespace {

Result<std::unique_ptr<SqlDatabase>> databaseAt(const std::string& database,
                                                const std::filesystem::path& dataFolder) {
  using Opened = Result<std::unique_ptr<SqlDatabase>>;
  if (database.empty()) {
    std::error_code ignored;  // a folder that cannot be made fails the open below, with its cause
    std::filesystem::create_directories(dataFolder, ignored);
    auto sqlite = SqliteDatabase::open(dataFolder / "gateway.sqlite");
    if (!sqlite) return Opened::failure(sqlite.error());
    return std::unique_ptr<SqlDatabase>(std::move(*sqlite));
  }
  // Comparing rfind from position 0 with 0 is a prefix test: the scheme must start the string, not
  // merely occur in it.
  if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0) {
    auto postgres = PostgresDatabase::open(database);
    if (!postgres) return Opened::failure(postgres.error());
    return std::unique_ptr<SqlDatabase>(std::move(*postgres));
  }
  return Opened::failure("--database takes postgresql://HOST:PORT/DATABASE");
}

}  // namespace

Result<std::unique_ptr<GatewayRecords>> GatewayRecords::open(
    const std::string& database, const std::filesystem::path& dataFolder) {
  using Opened = Result<std::unique_ptr<GatewayRecords>>;
  auto engine = databaseAt(database, dataFolder);
  if (!engine) return Opened::failure(engine.error());
  auto records = SqlRecords::open(std::move(*engine));
  if (!records) return Opened::failure(records.error());
  // Comes after the records are open, as it writes through them, and applies to either engine. A
  // failed import fails the whole opening.
  if (Status imported = (*records)->importAccountsOnce(dataFolder / "accounts"); !imported) {
    return Opened::failure(imported.error());
  }
  return std::unique_ptr<GatewayRecords>(std::move(*records));
}

}  // namespace kadrel
