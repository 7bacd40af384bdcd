#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "GatewayRecords.h"
#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// The staging folder of a gateway. Each piece of an upload is written to a partial file of its
// own and, once whole, takes its number from the records and the name "ID.NUMBER.piece"; the
// closing request joins the pieces in their order into "ID_NAME" (the name's end only, when the
// whole would not fit the file system) and removes them. What an upload is (its name, session,
// account, bytes, pieces, whether it is closed) lives in the records alone, so any node that
// reaches the folder takes any request; a node keeps only the piece a request is sending.
// Uploads of the same name by several clients at once never meet: a piece reaches an upload
// only with the id and the session that began it. Uploads are capped per account and in all,
// and what is left unpublished for a day is removed. Safe to use from many threads; the pieces
// of one upload come one after the other.
class GatewayStaging {
 public:
  using Clock = std::chrono::system_clock;

  struct Limits {
    std::uint64_t uploadBytes = 2ull << 30;
    // Open and closed unpublished uploads.
    std::uint64_t accountBytes = 8ull << 30;
    std::uint64_t totalBytes = 64ull << 30;
    std::size_t accountUploads = 32;
    std::size_t uploads = 1024;
    std::chrono::hours kept{24};
  };

  // Removes what an earlier run left: partial files, and files older than limits.kept. Files
  // that the records do not know count in the total until they go. records outlives the staging.
  GatewayStaging(std::filesystem::path folder, GatewayRecords& records, Limits limits,
                 std::function<Clock::time_point()> clock = Clock::now);
  ~GatewayStaging();
  GatewayStaging(const GatewayStaging&) = delete;
  GatewayStaging& operator=(const GatewayStaging&) = delete;

  // Why a client's file name cannot be used, or empty when it can.
  std::string nameProblem(const std::string& name) const;

  // Begins an upload of name for a session of account (empty for a gateway without logins)
  // and returns its id. An account at its count of uploads drops its oldest one.
  Result<std::string> begin(const std::string& name, const std::string& session,
                            const std::string& account);
  // The open upload of name that id refers to, begun by session.
  Result<std::string> find(const std::string& id, const std::string& name,
                           const std::string& session);
  // Adds bytes to the upload's piece under way; a failure (a limit, the disk) ends the upload.
  Status append(const std::string& id, const char* data, std::size_t size);
  // Whether size more bytes would fit the upload and the caps.
  Status roomFor(const std::string& id, std::uint64_t size) const;
  // Ends the piece under way: written whole, it becomes the upload's next piece.
  Status flush(const std::string& id);
  // Closes the upload, joins its pieces and answers the staged name.
  Result<std::string> close(const std::string& id);
  // Drops an upload and its bytes.
  void drop(const std::string& id);
  // Removes the uploads and staged files untouched for longer than limits.kept.
  void removeAbandoned();

  // The staged file for a publishing call that names it as "tmp/NAME" and NAME; nothing outside
  // the staging folder is ever answered.
  Result<std::filesystem::path> staged(const std::string& path, const std::string& name) const;
  // The staged file has been published (moved away).
  void published(const std::string& name);

 private:
  // The piece that a request is sending, until the request ends.
  struct Piece;
  struct Leftover {
    std::uint64_t bytes = 0;
    Clock::time_point found;
  };

  std::int64_t nowSeconds() const;
  std::shared_ptr<Piece> piece(const std::string& id) const;
  // The piece under way of an open upload, begun when none is.
  Result<std::shared_ptr<Piece>> pieceOf(const std::string& id);
  std::filesystem::path pieceFile(const std::string& id, std::uint32_t number) const;
  std::string stagedNameOf(const std::string& id, const std::string& name) const;
  // Why size more bytes of the upload cannot be staged, or empty.
  std::string roomProblem(const GatewayRecords::Upload& upload, std::uint64_t size) const;
  // The bytes of pieces under way, of account or (empty) of all.
  std::uint64_t bytesUnderWay(const std::string& account) const;
  Status join(const std::string& id, std::uint32_t pieces, const std::string& stagedName);
  void removeFiles(const std::string& id, std::uint32_t pieces, const std::string& stagedName);
  void endPiece(const std::string& id);
  void removeLeftovers();
  // Removes files older than limits.kept of uploads that the records no longer hold.
  void removeOrphans();
  Status write(Piece& piece);

  std::filesystem::path folder_;
  GatewayRecords& records_;
  Limits limits_;
  std::function<Clock::time_point()> clock_;
  std::size_t nameMax_ = 255;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Piece>> pieces_;
  std::map<std::string, Leftover> leftovers_;
};

}  // namespace kadrel
