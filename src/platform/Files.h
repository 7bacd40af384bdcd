#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Status.h"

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
};

// The file system, synchronous, on the calling thread. Nothing here throws or aborts: failures
// come back as a Status naming the path. Virtual so that tests can inject faults (a full disk).
class Files {
 public:
  virtual ~Files() = default;

  virtual bool exists(const fs::path& path) const;
  virtual bool isFolder(const fs::path& path) const;
  virtual std::uint64_t size(const fs::path& path) const;
  // The entries of a folder in the order in which the file system lists them; empty on error.
  virtual std::vector<FileEntry> list(const fs::path& folder) const;
  virtual std::optional<std::string> read(const fs::path& path) const;
  // Replaces the file's content, creating missing parent folders.
  virtual Status write(const fs::path& path, std::string_view bytes);
  // Copies a file or a folder with everything in it, replacing what is at the target and
  // creating missing parent folders.
  virtual Status copy(const fs::path& from, const fs::path& to);
  // Deletes a file, or a folder with everything in it. A missing path is not an error.
  virtual Status remove(const fs::path& path);
  // Free bytes on the file system that holds path (or its nearest existing parent).
  virtual std::uint64_t freeSpace(const fs::path& path) const;

  static FileEntry entryOf(const fs::path& path);
  static std::string extensionOf(const std::string& name);
};

}  // namespace kadrel
