#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "GatewayRecords.h"
#include "VideoStore.h"
#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// The uploads a gateway stages. Each request's piece is written to the video store at the
// offset the upload's record holds and counted in the record once written whole, or, in a store
// that counts an upload's bytes itself, at the end of what it holds, the record then written
// only when the upload begins and closes; the closing
// request composes the pieces into the staged upload "ID_NAME" (the name's end only, when the
// whole would not fit the store). What an upload is (its name, session, account, bytes, pieces,
// whether it is closed) lives in the records alone, so any node that reaches the records and
// the store takes any request: a node holds a piece only while its request lasts. Uploads of
// the same name by several clients at once never meet: a piece reaches an upload only with the
// id and the session that began it. Uploads are capped per account and in all, and what is left
// unpublished for a day is removed. Safe to use from many threads; the pieces of one upload
// come one after the other.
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
  // The piece one request sends; it ends with the request, stored or not.
  class Piece;

  // Removes what no record holds and what is older than limits.kept. Staged uploads that the
  // records do not know count in the total until they go. records and store outlive the
  // staging, which outlives its pieces.
  GatewayStaging(VideoStore& store, GatewayRecords& records, Limits limits,
                 std::function<Clock::time_point()> clock = Clock::now);
  ~GatewayStaging();
  GatewayStaging(const GatewayStaging&) = delete;
  GatewayStaging& operator=(const GatewayStaging&) = delete;

  // Why a client's file name cannot be used, or empty when it can.
  std::string nameProblem(const std::string& name) const;

  // Begins an upload of name for a session of account (empty for a gateway without logins)
  // and returns its record. An account at its count of uploads drops its oldest one.
  Result<GatewayRecords::Upload> begin(const std::string& name, const std::string& session,
                                       const std::string& account);
  // The open upload of name that id refers to, begun by session.
  Result<GatewayRecords::Upload> find(const std::string& id, const std::string& name,
                                      const std::string& session);
  // A piece of the open upload, from the bytes its record holds.
  Result<std::shared_ptr<Piece>> receive(const GatewayRecords::Upload& upload);
  // Whether size bytes would fit the piece's upload and the caps.
  Status roomFor(const Piece& piece, std::uint64_t size) const;
  // Adds bytes to the piece; a failure (a limit, the store) ends the upload.
  Status append(Piece& piece, std::string_view bytes);
  // The piece, written whole, becomes the upload's next; a failure ends the upload.
  Status store(Piece& piece);
  // Closes the upload and composes its pieces; answers the staged name. Slow: on a worker.
  Result<std::string> close(const std::string& id);
  // Drops an upload and its bytes.
  void drop(const std::string& id);
  // Removes the uploads and staged bytes untouched for longer than limits.kept.
  void removeAbandoned();

  // The staged upload for a publishing call that names it as "tmp/NAME" and NAME; nothing but
  // a staged upload of this gateway is ever answered.
  Result<std::string> staged(const std::string& path, const std::string& name) const;
  // The staged upload has been published (moved away).
  void published(const std::string& name);

 private:
  struct Leftover {
    std::uint64_t bytes = 0;
    Clock::time_point found;
  };

  // What the store holds of an upload and of all open ones (of the account), where the store
  // counts them; else the upload's count in its record, the rest in the records' usage.
  struct StoredBytes {
    std::uint64_t upload = 0;
    std::uint64_t open = 0;
    std::uint64_t accountOpen = 0;
  };

  std::int64_t nowSeconds() const;
  Result<StoredBytes> storedBytes(const GatewayRecords::Upload& upload,
                                  const GatewayRecords::Usage& usage);
  // Whether the open uploads, each of the most bytes an upload takes, would stay within the
  // caps of all and of the upload's account: then only the upload's own count is read.
  bool capsOutOfReach(const GatewayRecords::Upload& upload,
                      const GatewayRecords::Usage& usage) const;
  // Whether the store counts an open upload's pieces and took one since then: its record is
  // not touched by pieces.
  bool piecesWrittenSince(const GatewayRecords::Upload& upload, Clock::time_point since) const;
  std::string stagedNameOf(const std::string& id, const std::string& name) const;
  // The bytes of pieces under way on this node, of account or (empty) of all, with the
  // leftovers in all.
  std::uint64_t bytesUnderWay(const std::string& account) const;
  void countUnderWay(const std::string& account, std::uint64_t more, std::uint64_t fewer);
  void removeLeftovers();
  // Removes what is older than limits.kept of uploads that the records no longer hold.
  void removeOrphans();

  VideoStore& store_;
  GatewayRecords& records_;
  Limits limits_;
  std::function<Clock::time_point()> clock_;
  std::size_t nameMax_;
  mutable std::mutex mutex_;
  // Bytes of pieces under way per account ("" for uploads without a login).
  std::map<std::string, std::uint64_t> underWay_;
  std::map<std::string, Leftover> leftovers_;
};

}  // namespace kadrel
