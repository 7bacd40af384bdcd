#pragma once

#include <filesystem>
#include <memory>

#include "GatewayRecords.h"
#include "SqlDatabase.h"

namespace kadrel {

// The gateway's records as tables of an SQL engine (SQLite or PostgreSQL: the statements are
// those both understand). The schema carries its version in kadrel_schema; open() brings an
// older one up to this gateway's and refuses a newer one.
class SqlRecords final : public GatewayRecords {
 public:
  static constexpr int kSchemaVersion = 1;

  [[nodiscard]] static Result<std::unique_ptr<SqlRecords>> open(
      std::unique_ptr<SqlDatabase> database);
  // Adds the "name:hash" lines of an accounts file the first time any node asks, never again
  // (an account added since keeps its hash).
  [[nodiscard]] Status importAccountsOnce(const std::filesystem::path& file);

  Result<int> schemaVersion() override;
  Status putAccount(const std::string& name, const std::string& hash) override;
  Result<std::optional<std::string>> accountHash(const std::string& name) override;
  Result<std::optional<std::string>> someAccountHash() override;
  Result<std::string> sharedSecret(const std::string& name, const std::string& proposed) override;
  Status putSession(const std::string& id, const Session& session) override;
  Result<std::optional<Session>> session(const std::string& id) override;
  Status removeSessionsOpenedBefore(std::int64_t seconds) override;
  Result<Failures> failures(const std::string& key) override;
  Status countFailure(const std::string& key, std::int64_t nowSeconds) override;
  Status clearFailures(const std::string& key) override;
  Status forgetFailuresBefore(std::int64_t seconds) override;
  Status beginUpload(const Upload& upload) override;
  Result<std::optional<Upload>> upload(const std::string& id) override;
  Result<std::optional<std::uint32_t>> addPiece(const std::string& id, std::uint64_t offset,
                                                std::uint64_t bytes,
                                                std::int64_t nowSeconds) override;
  Result<bool> closeUpload(const std::string& id, const std::string& stagedName,
                           std::int64_t nowSeconds,
                           std::optional<std::uint64_t> bytes = {}) override;
  Result<std::optional<Upload>> stagedUpload(const std::string& stagedName) override;
  Status removeUpload(const std::string& id) override;
  Result<Usage> usage(const std::string& account) override;
  Result<std::vector<Upload>> openUploads() override;
  Result<std::optional<Upload>> oldestOpenUpload(const std::string& account) override;
  Result<std::vector<Upload>> uploadsTouchedBefore(std::int64_t seconds) override;

 private:
  explicit SqlRecords(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) {}
  Status migrate();
  // One statement whose rows are not wanted.
  Status execute(const std::string& sql, const std::vector<SqlDatabase::Value>& parameters);
  Result<std::vector<Upload>> uploads(const std::string& where,
                                      const std::vector<SqlDatabase::Value>& parameters);

  std::unique_ptr<SqlDatabase> database_;
};

}  // namespace kadrel
