#include "FolderVideoStore.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// The most of a piece held in memory until it is whole: a piece cut off within it never reaches
// the upload's file.
constexpr std::size_t kHeldBytes = 1 << 20;

// A piece appended to the upload's file, whose length is the upload's count. It is taken only
// where the file ends at its offset, and each write must land where the one before ended, so
// a piece that another overtook is told apart; one cut off or failing amid its bytes takes back
// what it wrote. The page cache is shared by every process of the machine: a node that ends
// leaves what it wrote to the others, with no sync per piece.
class FolderPieceWriter : public VideoStore::PieceWriter {
 public:
  FolderPieceWriter(std::filesystem::path path, std::uint64_t offset)
      : path_(std::move(path)), offset_(offset), end_(offset) {}
  ~FolderPieceWriter() override {
    if (!finished_) cutBack();
    if (file_ >= 0) ::close(file_);
  }
  FolderPieceWriter(const FolderPieceWriter&) = delete;
  FolderPieceWriter& operator=(const FolderPieceWriter&) = delete;

  Status write(std::string_view bytes) override {
    if (file_ < 0 && held_.size() + bytes.size() <= kHeldBytes) {
      held_.append(bytes);
      return {};
    }
    Status written = writeHeld();
    if (written) written = append(bytes);
    return written;
  }

  Result<bool> finish() override {
    if (Status written = writeHeld(); !written) return Result<bool>::failure(written.error());
    finished_ = !overtaken_;
    return finished_;
  }

 private:
  Status writeHeld() {
    Status written = append(held_);
    held_ = {};
    return written;
  }

  Status append(std::string_view bytes) {
    if (bytes.empty() || overtaken_) return {};
    if (file_ < 0) {
      file_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      struct stat status {};
      if (file_ < 0 || ::fstat(file_, &status) != 0) {
        return systemFailure("The piece cannot be stored");
      }
      overtaken_ = static_cast<std::uint64_t>(status.st_size) != offset_;
      if (overtaken_) return {};
    }
    while (!bytes.empty()) {
      const ssize_t wrote = ::write(file_, bytes.data(), bytes.size());
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        const Status failed = systemFailure("The piece cannot be stored");
        cutBack();
        return failed;
      }
      // The file's end after an appending write: where this one began tells a write of another
      // piece between.
      const off_t after = ::lseek(file_, 0, SEEK_CUR);
      if (after < 0 ||
          static_cast<std::uint64_t>(after) - static_cast<std::uint64_t>(wrote) != end_) {
        overtaken_ = true;
        return {};
      }
      end_ += static_cast<std::uint64_t>(wrote);
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return {};
  }

  // Bytes of an overtaken piece may lie under another's: they stay, and the upload is unsure.
  void cutBack() {
    if (file_ >= 0 && end_ > offset_ && !overtaken_ &&
        ::ftruncate(file_, static_cast<off_t>(offset_)) == 0) {
      end_ = offset_;
    }
  }

  std::filesystem::path path_;
  std::uint64_t offset_;
  std::uint64_t end_;
  std::string held_;
  int file_ = -1;
  bool overtaken_ = false;
  bool finished_ = false;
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
  return std::unique_ptr<PieceWriter>(
      std::make_unique<FolderPieceWriter>(partialOf(upload), offset));
}

Result<VideoStore::Pieces> FolderVideoStore::pieces(const std::string& upload) const {
  struct stat status {};
  if (::stat(partialOf(upload).c_str(), &status) != 0) {
    if (errno == ENOENT) return Pieces{};
    return Result<Pieces>::failure(systemFailure("The upload cannot be read").error());
  }
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(status.st_mtim.tv_sec) +
          std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
  return Pieces{static_cast<std::uint64_t>(status.st_size), modified};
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
