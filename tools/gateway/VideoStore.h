#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// Where a gateway keeps the bytes of videos: the pieces of uploads under way, uploads staged
// whole and published videos. Uploads are named by their ids, staged uploads by their staged
// names; the store never sees a client's text unchecked. Every method may be called from any
// thread, and may block on the disk or the network, so slow ones run on workers.
class VideoStore {
 public:
  // The bytes of one request's piece, stored from an offset of its upload. A piece written
  // again from the same offset replaces what an earlier try left.
  class PieceWriter {
   public:
    virtual ~PieceWriter() = default;
    [[nodiscard]] virtual Status write(std::string_view bytes) = 0;
    // Every byte written is in the store, where any node reads it.
    [[nodiscard]] virtual Status finish() = 0;
  };
  // What the staging area holds, for its sweeps.
  struct Entry {
    std::string name;
    // The upload it belongs to.
    std::string upload;
    // Staged whole, rather than pieces of an upload under way.
    bool staged = false;
    std::uint64_t bytes = 0;
    std::chrono::system_clock::time_point modified;
  };

  virtual ~VideoStore() = default;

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
  // The staged upload becomes the published video fileName.
  [[nodiscard]] virtual Status publish(const std::string& stagedName,
                                       const std::string& fileName) = 0;
};

}  // namespace kadrel
