#include "FolderVideoStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace kadrel {

namespace {

constexpr const char* kPartial = ".part";

Status systemFailure(const std::string& what) {
  return Status::failure(what + ": " + std::strerror(errno));
}

// A piece written with pwrite at its offset as its bytes arrive, so that a piece sent again
// lands where it belongs.
class FolderPieceWriter : public VideoStore::PieceWriter {
 public:
  FolderPieceWriter(int file, std::uint64_t offset) : file_(file), offset_(offset) {}
  ~FolderPieceWriter() override { ::close(file_); }
  FolderPieceWriter(const FolderPieceWriter&) = delete;
  FolderPieceWriter& operator=(const FolderPieceWriter&) = delete;

  Status write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t wrote =
          ::pwrite(file_, bytes.data(), bytes.size(), static_cast<off_t>(offset_));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return systemFailure("The piece cannot be stored");
      offset_ += static_cast<std::uint64_t>(wrote);
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
  }
  // The page cache is shared by every process of the machine: a node that ends leaves what it
  // wrote to the others.
  Status finish() override { return {}; }

 private:
  int file_;
  std::uint64_t offset_;
};

}  // namespace

FolderVideoStore::FolderVideoStore(std::filesystem::path dataFolder)
    : staging_(dataFolder / "staging"), videos_(dataFolder / "videos") {
  std::error_code error;
  std::filesystem::create_directories(staging_, error);
  if (const long most = pathconf(staging_.c_str(), _PC_NAME_MAX); most > 0) {
    nameMax_ = static_cast<std::size_t>(most);
  }
}

std::filesystem::path FolderVideoStore::partialOf(const std::string& upload) const {
  return staging_ / (upload + kPartial);
}

Result<std::unique_ptr<VideoStore::PieceWriter>> FolderVideoStore::writePiece(
    const std::string& upload, std::uint64_t offset) {
  using Opened = Result<std::unique_ptr<PieceWriter>>;
  const int file = ::open(partialOf(upload).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return Opened::failure(systemFailure("The piece cannot be stored").error());
  return std::unique_ptr<PieceWriter>(std::make_unique<FolderPieceWriter>(file, offset));
}

Status FolderVideoStore::compose(const std::string& upload, std::uint64_t bytes,
                                 const std::string& stagedName) {
  const std::filesystem::path partial = partialOf(upload);
  const int file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return systemFailure("The upload cannot be staged");
  // A piece cut off amid its bytes may have left more than the upload counts.
  Status composed;
  if (::ftruncate(file, static_cast<off_t>(bytes)) != 0) {
    composed = systemFailure("The upload cannot be staged");
  }
  if (::close(file) != 0 && composed) composed = systemFailure("The upload cannot be staged");
  if (composed && std::rename(partial.c_str(), (staging_ / stagedName).c_str()) != 0) {
    composed = systemFailure("The upload cannot be staged");
  }
  return composed;
}

void FolderVideoStore::remove(const std::string& upload, const std::string& stagedName) {
  ::unlink(partialOf(upload).c_str());
  if (!stagedName.empty()) ::unlink((staging_ / stagedName).c_str());
}

bool FolderVideoStore::isStaged(const std::string& stagedName) const {
  std::error_code error;
  return std::filesystem::is_regular_file(
      std::filesystem::symlink_status(staging_ / stagedName, error));
}

std::vector<VideoStore::Entry> FolderVideoStore::entries() const {
  std::vector<Entry> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(staging_, error)) {
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const std::string name = entry.path().filename().string();
    const bool partial = entry.path().extension() == kPartial;
    const std::size_t end = partial ? name.size() - std::strlen(kPartial) : name.find('_');
    const auto modified = std::chrono::file_clock::to_sys(entry.last_write_time(ignored));
    found.push_back({name, name.substr(0, end == std::string::npos ? 0 : end), !partial,
                     entry.file_size(ignored),
                     std::chrono::time_point_cast<std::chrono::system_clock::duration>(modified)});
  }
  return found;
}

void FolderVideoStore::removeEntry(const std::string& name) {
  ::unlink((staging_ / name).c_str());
}

Status FolderVideoStore::publish(const std::string& stagedName, const std::string& fileName) {
  std::error_code error;
  std::filesystem::create_directories(videos_, error);
  if (std::rename((staging_ / stagedName).c_str(), (videos_ / fileName).c_str()) != 0) {
    return systemFailure("The staged upload cannot be moved to the videos");
  }
  return {};
}

std::filesystem::path FolderVideoStore::recordOf(const std::string& id) const {
  return videos_ / (id + ".xml");
}

Status FolderVideoStore::putRecord(const std::string& id, const std::string& text) {
  return Files().write(recordOf(id), text);
}

Result<std::optional<std::string>> FolderVideoStore::record(const std::string& id) {
  const Files files;
  if (!files.exists(recordOf(id))) return std::optional<std::string>();
  // A record is a few hundred bytes.
  Result<std::string> text = files.read(recordOf(id), 1 << 20);
  if (!text) return Result<std::optional<std::string>>::failure(text.error());
  return std::optional<std::string>(std::move(*text));
}

void FolderVideoStore::removeRecord(const std::string& id) {
  ::unlink(recordOf(id).c_str());
}

Result<std::optional<std::filesystem::path>> FolderVideoStore::localVideo(
    const std::string& fileName) {
  // The file itself, whatever it is: serving and copying open it as they need.
  const std::filesystem::path file = videos_ / fileName;
  std::error_code error;
  if (!std::filesystem::exists(file, error)) return std::optional<std::filesystem::path>();
  return std::optional<std::filesystem::path>(file);
}

}  // namespace kadrel
