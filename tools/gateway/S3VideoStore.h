#pragma once

#include <filesystem>
#include <memory>

#include "VideoStore.h"
#include "platform/ObjectStore.h"

namespace kadrel {

// Video bytes in an S3-compatible object store that many nodes share: each piece of an upload is
// an object of its own, "staging/ID/OFFSET" (OFFSET in 20 digits, so that keys sort by it); the
// closing request's worker composes them into "staging/STAGED_NAME" and removes them; a
// published video is "videos/FILE", its record "videos/ID.xml". Objects of more than one part
// go up as multipart uploads and exist only once complete. Videos are served from copies in a
// cache folder of this node, fetched when first asked for.
class S3VideoStore : public VideoStore {
 public:
  S3VideoStore(std::unique_ptr<ObjectStore> objects, std::filesystem::path cacheFolder);

  bool isRemote() const override { return true; }
  // A piece is an object of its own: the records count them.
  bool countsPieces() const override { return false; }
  Result<Pieces> pieces(const std::string&) const override {
    return Result<Pieces>::failure("The object store does not count pieces");
  }
  // The part of a key that a staged name takes: S3 keys hold 1024 bytes.
  std::size_t nameMax() const override { return 255; }
  Result<std::unique_ptr<PieceWriter>> writePiece(const std::string& upload,
                                                  std::uint64_t offset) override;
  Status compose(const std::string& upload, std::uint64_t bytes,
                 const std::string& stagedName) override;
  void remove(const std::string& upload, const std::string& stagedName) override;
  bool isStaged(const std::string& stagedName) const override;
  std::vector<Entry> entries() const override;
  void removeEntry(const std::string& name) override;
  Status publish(const std::string& stagedName, const std::string& fileName) override;
  Status putRecord(const std::string& id, const std::string& text) override;
  Result<std::optional<std::string>> record(const std::string& id) override;
  void removeRecord(const std::string& id) override;
  Result<std::optional<std::filesystem::path>> localVideo(const std::string& fileName) override;

 private:
  // A piece as a composed upload takes it: its first bytes.
  struct Link {
    std::string key;
    std::uint64_t bytes = 0;
  };
  // Pieces are fetched this many at a time, those of at most kMostFetchedBytes, so that a
  // composing holds at most a few MiB.
  static constexpr std::size_t kFetchedAtOnce = 16;
  static constexpr std::uint64_t kMostFetchedBytes = 256 * 1024;

  // How many links from first are fetched together: 1 for a large one, streamed alone.
  static std::size_t fetchedTogether(const std::vector<Link>& links, std::size_t first);
  Status stream(const Link& link, ObjectWriter& writer);
  Status fetchInOrder(const std::vector<Link>& links, std::size_t first, std::size_t count,
                      ObjectWriter& writer);
  void removeAll(const std::vector<std::string>& keys);
  // Copies the object from into a new object to, which appears only when whole.
  Status copy(const std::string& from, const std::string& to, std::uint64_t bytes);

  std::unique_ptr<ObjectStore> objects_;
  std::filesystem::path cache_;
};

}  // namespace kadrel
