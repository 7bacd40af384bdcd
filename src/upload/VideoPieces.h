#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "format/Result.h"

namespace kadrel {

// A video file cut into pieces of a fixed size, all full but the last, read one at a time when
// they are needed. The file is known by its size and modification time when it was opened: a
// piece of a file that has changed or gone since then is a failure, never bytes of another file.
// A value whose copies share one open file; read() may run on any thread.
class VideoPieces {
 public:
  // Opens the file and reads its size and time; on a worker, since the file may be slow to
  // reach.
  [[nodiscard]] static Result<VideoPieces> open(const std::filesystem::path& file,
                                                std::uint64_t pieceBytes);

  // ceil(size / piece size): 0 for an empty file.
  int count() const { return static_cast<int>((sizeBytes_ + pieceBytes_ - 1) / pieceBytes_); }
  std::uint64_t sizeBytes() const { return sizeBytes_; }
  // Piece index (0 to count() - 1); index count() is the empty piece after the last, which
  // only confirms that the file is still the one that was opened.
  [[nodiscard]] Result<std::string> read(int index) const;

 private:
  class OpenFile;

  VideoPieces(std::shared_ptr<const OpenFile> file, std::uint64_t pieceBytes,
              std::uint64_t sizeBytes, timespec modified)
      : file_(std::move(file)),
        pieceBytes_(pieceBytes),
        sizeBytes_(sizeBytes),
        modified_(modified) {}
  Result<std::string> changed(const std::string& how) const;

  std::shared_ptr<const OpenFile> file_;
  std::uint64_t pieceBytes_;
  std::uint64_t sizeBytes_;
  timespec modified_;
};

}  // namespace kadrel
