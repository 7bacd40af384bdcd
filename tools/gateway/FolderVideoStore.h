#pragma once

#include <filesystem>

#include "VideoStore.h"

namespace kadrel {

// Video bytes in the gateway's data folder: an upload under way is one file "staging/ID.part"
// that each piece is appended to, its length the upload's count, renamed "staging/STAGED_NAME" when
// composed; a published video is moved to "videos/", beside its record "videos/ID.xml". Nodes that
// share the folder share the store.
class FolderVideoStore : public VideoStore {
 public:
  explicit FolderVideoStore(std::filesystem::path dataFolder);

  bool isRemote() const override { return false; }
  bool countsPieces() const override { return true; }
  Result<Pieces> pieces(const std::string& upload) const override;
  std::size_t nameMax() const override { return nameMax_; }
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
  std::filesystem::path partialOf(const std::string& upload) const;
  std::filesystem::path recordOf(const std::string& id) const;

  std::filesystem::path staging_;
  std::filesystem::path videos_;
  std::size_t nameMax_ = 255;
};

}  // namespace kadrel
