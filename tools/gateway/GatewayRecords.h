#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// What a gateway remembers between requests, where every node of it finds the same: accounts,
// logins (sessions), failed-login counts and uploads under way. Nothing of it
// lives in a node's memory, so any node answers any request. Times are seconds since 1970.
// Every method may be called from any thread and touches the store at once; each answers a
// failure of the store rather than a guess.
class GatewayRecords {
 public:
  struct Session {
    std::string account;
    // A keyed digest of the login's password (hex), never the password.
    std::string digest;
    std::int64_t openedSeconds = 0;
  };
  struct Failures {
    int count = 0;
    std::int64_t lastSeconds = 0;
  };
  struct Upload {
    std::string id;
    std::string name;
    std::string session;
    std::string account;
    std::uint64_t bytes = 0;
    std::uint32_t pieces = 0;
    std::int64_t touchedSeconds = 0;
    // Set when the closing request staged it.
    std::string stagedName;
  };
  // What the uploads take: open ones counted, bytes of open and staged ones.
  struct Usage {
    std::size_t accountOpenUploads = 0;
    std::size_t openUploads = 0;
    std::uint64_t accountBytes = 0;
    std::uint64_t totalBytes = 0;
  };
  virtual ~GatewayRecords() = default;

  // The records at database ("postgresql://…"), or in dataFolder/gateway.sqlite when it is
  // empty, with the schema brought to this gateway's version, and dataFolder/accounts imported
  // the first time.
  [[nodiscard]] static Result<std::unique_ptr<GatewayRecords>> open(
      const std::string& database, const std::filesystem::path& dataFolder);

  [[nodiscard]] virtual Result<int> schemaVersion() = 0;

  // Adds the account or replaces its hash.
  [[nodiscard]] virtual Status putAccount(const std::string& name, const std::string& hash) = 0;
  [[nodiscard]] virtual Result<std::optional<std::string>> accountHash(const std::string& name) = 0;
  // The hash of some account, to cost an unknown name as much as a known one.
  [[nodiscard]] virtual Result<std::optional<std::string>> someAccountHash() = 0;

  // The value kept under name; the first caller of all nodes stores proposed.
  [[nodiscard]] virtual Result<std::string> sharedSecret(const std::string& name,
                                                         const std::string& proposed) = 0;

  [[nodiscard]] virtual Status putSession(const std::string& id, const Session& session) = 0;
  [[nodiscard]] virtual Result<std::optional<Session>> session(const std::string& id) = 0;
  [[nodiscard]] virtual Status removeSessionsOpenedBefore(std::int64_t seconds) = 0;

  // Failed logins, counted per key (an account or an address, as the caller names them).
  [[nodiscard]] virtual Result<Failures> failures(const std::string& key) = 0;
  [[nodiscard]] virtual Status countFailure(const std::string& key, std::int64_t nowSeconds) = 0;
  [[nodiscard]] virtual Status clearFailures(const std::string& key) = 0;
  [[nodiscard]] virtual Status forgetFailuresBefore(std::int64_t seconds) = 0;

  // An upload begun (its bytes, pieces and staged name as given, normally none).
  [[nodiscard]] virtual Status beginUpload(const Upload& upload) = 0;
  [[nodiscard]] virtual Result<std::optional<Upload>> upload(const std::string& id) = 0;
  // Counts a piece of bytes stored from offset to an open upload in one step, whichever node
  // stores it; answers the piece's number from 0, or nothing when the upload is not open (closed
  // or gone) or holds other than offset bytes (another piece came first).
  [[nodiscard]] virtual Result<std::optional<std::uint32_t>> addPiece(const std::string& id,
                                                                      std::uint64_t offset,
                                                                      std::uint64_t bytes,
                                                                      std::int64_t nowSeconds) = 0;
  // Closes an open upload under its staged name, with its count of bytes when given (a store
  // that counts them itself); false when it was not open (another request closed it first).
  [[nodiscard]] virtual Result<bool> closeUpload(const std::string& id,
                                                 const std::string& stagedName,
                                                 std::int64_t nowSeconds,
                                                 std::optional<std::uint64_t> bytes = {}) = 0;
  [[nodiscard]] virtual Result<std::optional<Upload>> stagedUpload(
      const std::string& stagedName) = 0;
  [[nodiscard]] virtual Status removeUpload(const std::string& id) = 0;
  [[nodiscard]] virtual Result<Usage> usage(const std::string& account) = 0;
  [[nodiscard]] virtual Result<std::vector<Upload>> openUploads() = 0;
  // The open upload of account touched longest ago.
  [[nodiscard]] virtual Result<std::optional<Upload>> oldestOpenUpload(
      const std::string& account) = 0;
  // Open or staged uploads untouched since before seconds.
  [[nodiscard]] virtual Result<std::vector<Upload>> uploadsTouchedBefore(std::int64_t seconds) = 0;
};

}  // namespace kadrel
