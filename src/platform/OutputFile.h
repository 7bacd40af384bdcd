#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "format/Status.h"

namespace kadrel {

// A file the user keeps, written from start to end: the bytes go to the target's partial file
// (Files::partialPathOf) and replace the target only at commit(), once they reached storage. A
// file dropped without commit() removes its partial file and leaves the target as it was, so a
// cancelled, failed or killed writer never leaves a cut-off file under the target's name.
//
// Made by Files::createOutput, which calls open(); tests derive from it to inject faults. Used
// by one thread at a time (a background writer); nothing here runs on the loop.
class OutputFile {
 public:
  // Who may read the file once it is written.
  enum class Readers { Everyone, OwnerOnly };

  explicit OutputFile(std::filesystem::path target, Readers readers = Readers::Everyone);
  virtual ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the partial file. A target that exists and is not a regular file (a folder, a
  // device, a FIFO) is refused before anything is made.
  virtual Status open();
  virtual Status write(std::string_view bytes);
  // Flushes the bytes to storage, closes the file, renames it over the target and flushes the
  // folder. On failure the partial file is removed and the target is as it was.
  virtual Status commit();

  const std::filesystem::path& target() const { return target_; }
  // Makes a rename or a new entry in folder survive a power cut.
  static void flushFolder(const std::filesystem::path& folder);
  const std::filesystem::path& partial() const { return partial_; }

 private:
  // Bytes written between two requests to start putting them on storage.
  static constexpr std::uint64_t kWritebackBytes = std::uint64_t{4} << 20;

  void closeAndRemove();
  void startWriteback();

  std::filesystem::path target_;
  std::filesystem::path partial_;
  Readers readers_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  std::uint64_t writebackStart_ = 0;
};

}  // namespace kadrel
