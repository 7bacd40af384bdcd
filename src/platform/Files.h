#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"
#include "platform/OutputFile.h"

namespace kadrel {

namespace fs = std::filesystem;

// One entry of a folder listing.
struct FileEntry {
  fs::path path;
  std::string name;
  // The text after the last dot of the name, case kept; empty without a dot.
  std::string extension;
  bool isFolder = false;
  std::uint64_t sizeBytes = 0;
  // When the entry last changed: for a folder, when an entry was last added or removed. The
  // clock's epoch when the system cannot tell.
  fs::file_time_type modified{};
};

// The file system, synchronous, on the calling thread. Nothing here throws or aborts: failures
// come back as a Status naming the path and the system's reason. Virtual so that tests can
// inject faults (a full disk).
//
// Files the user keeps are never seen half written: write() puts the bytes into a partial file
// beside the target (partialPathOf), flushes it to storage and only then renames it over the
// target. A partial file left by a killed process is recognisable by isPartial().
class Files {
 public:
  // Larger files are nothing this application reads whole.
  static constexpr std::uint64_t kMaxReadBytes = 1ull << 30;

  virtual ~Files() = default;

  virtual bool exists(const fs::path& path) const;
  virtual bool isFolder(const fs::path& path) const;
  virtual std::uint64_t size(const fs::path& path) const;
  // The entries of a folder in the order in which the file system lists them; empty on error.
  virtual std::vector<FileEntry> list(const fs::path& folder) const;
  // The whole content of a regular file of at most maxBytes. Anything else (a folder, a FIFO,
  // a device, a larger file) is refused without being opened for reading. The content goes into
  // storage's memory, so that a caller reading many files of one size reuses it.
  virtual Result<std::string> read(const fs::path& path, std::uint64_t maxBytes = kMaxReadBytes,
                                   std::string storage = {}) const;
  // Replaces the file's content as one step (partial file, flush, rename), creating missing
  // parent folders. On failure the target is as it was and the partial file is gone.
  virtual Status write(const fs::path& path, std::string_view bytes);
  // A file written piece by piece under its partial name, which replaces target when committed
  // (see OutputFile); missing parent folders are made. A target that is not a regular file is
  // refused. Any thread.
  virtual Result<std::unique_ptr<OutputFile>> createOutput(const fs::path& target);
  // Moves a complete file over to (replacing it as one step) and flushes the folder entry.
  virtual Status rename(const fs::path& from, const fs::path& to);
  // Creates a folder and its missing parents; an existing folder is not an error.
  virtual Status makeFolder(const fs::path& folder);
  // Copies a file or a folder with everything in it, replacing what is at the target and
  // creating missing parent folders.
  // The copy is made under the target's partial name, each file written whole, and renamed to
  // the target only when complete; on failure nothing of it is left.
  virtual Status copy(const fs::path& from, const fs::path& to);
  // Deletes a file, or a folder with everything in it. A missing path is not an error.
  virtual Status remove(const fs::path& path);
  // The same, one entry at a time through list() and remove(), for a folder whose deletion may
  // take longer than the caller can wait: once stop is set it ends after the entry at hand and
  // leaves the rest. A link is deleted, never what it points to. Any thread.
  Status removeUnlessStopped(const fs::path& path, const std::atomic<bool>& stop);
  // Deletes every partial file or folder under folder, at any depth; returns how many went.
  virtual int removePartials(const fs::path& folder);
  // Free bytes on the file system that holds path (or its nearest existing parent).
  virtual std::uint64_t freeSpace(const fs::path& path) const;

  static FileEntry entryOf(const fs::path& path);
  static std::string extensionOf(const std::string& name);
  // Where a write of path keeps its bytes until they are complete: a hidden name in the same
  // folder, so that the rename never crosses file systems.
  static fs::path partialPathOf(const fs::path& path);
  static bool isPartial(const std::string& name);

 private:
  Status copyWhole(const fs::path& from, const fs::path& to);
};

}  // namespace kadrel
