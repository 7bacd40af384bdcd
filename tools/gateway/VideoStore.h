#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// Where a gateway keeps the bytes of videos: the pieces of uploads under way, uploads staged
// whole, and published videos with their records. Uploads are named by their ids, staged
// uploads by their staged names, videos by their file names; the store never sees a client's
// text unchecked. Every method may be called from any thread and may block on the disk or the
// network: all but writing a piece run on workers.
class VideoStore {
 public:
  // The bytes of one request's piece, stored from an offset of its upload. A piece that is
  // never finished leaves nothing of itself in the upload.
  class PieceWriter {
   public:
    virtual ~PieceWriter() = default;
    [[nodiscard]] virtual Status write(std::string_view bytes) = 0;
    // Every byte written is in the store, where any node reads it; false when another piece
    // took the offset first, which leaves the upload's bytes unsure.
    [[nodiscard]] virtual Result<bool> finish() = 0;
  };
  // What a store that counts an upload's bytes itself holds of its pieces.
  struct Pieces {
    std::uint64_t bytes = 0;
    // Nothing before the first piece.
    std::optional<std::chrono::system_clock::time_point> modified;
  };
  // What the staging area holds, for its sweeps.
  struct Entry {
    std::string name;
    // The upload it belongs to.
    std::string upload;
    // Staged whole, rather than pieces of an upload under way.
    bool staged = false;
    std::uint64_t bytes = 0;
    // Nothing where the store does not say.
    std::optional<std::chrono::system_clock::time_point> modified;
  };

  virtual ~VideoStore() = default;

  // Whether its calls wait on the network: then a request's piece is stored, and videos are
  // found, on workers.
  virtual bool isRemote() const = 0;
  // Whether the store's own pieces() count an upload's bytes, so that the records count none.
  virtual bool countsPieces() const = 0;
  // The bytes stored of the upload so far, where the store counts them.
  [[nodiscard]] virtual Result<Pieces> pieces(const std::string& upload) const = 0;
  // The longest staged name the store takes.
  virtual std::size_t nameMax() const = 0;
  [[nodiscard]] virtual Result<std::unique_ptr<PieceWriter>> writePiece(const std::string& upload,
                                                                        std::uint64_t offset) = 0;
  // The first bytes of the upload's pieces, in their order, become the staged upload
  // stagedName, and the pieces go. Slow: on a worker.
  [[nodiscard]] virtual Status compose(const std::string& upload, std::uint64_t bytes,
                                       const std::string& stagedName) = 0;
  // Removes the pieces of the upload, and its staged form when stagedName is not empty.
  virtual void remove(const std::string& upload, const std::string& stagedName) = 0;
  virtual bool isStaged(const std::string& stagedName) const = 0;
  virtual std::vector<Entry> entries() const = 0;
  virtual void removeEntry(const std::string& name) = 0;
  // The staged upload becomes the published video fileName; it appears whole or not at all.
  [[nodiscard]] virtual Status publish(const std::string& stagedName,
                                       const std::string& fileName) = 0;
  // The record of a published video (a small text), by the video's id.
  [[nodiscard]] virtual Status putRecord(const std::string& id, const std::string& text) = 0;
  [[nodiscard]] virtual Result<std::optional<std::string>> record(const std::string& id) = 0;
  virtual void removeRecord(const std::string& id) = 0;
  // A file on this machine with the published video's bytes, for serving and copying; nothing
  // when there is no such video.
  [[nodiscard]] virtual Result<std::optional<std::filesystem::path>> localVideo(
      const std::string& fileName) = 0;
};

}  // namespace kadrel
