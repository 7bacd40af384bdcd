#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

// what holds the path as {1} and the system's reason as {2}.
Status systemFailure(const std::string& what, const std::filesystem::path& path) {
  const int code = errno;
  return Status::failure(fillIn(what, {path.string(), std::strerror(code)}));
}

bool isOtherThanAFile(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path target, Readers readers)
    : target_(std::move(target)), partial_(Files::partialPathOf(target_)), readers_(readers) {}

OutputFile::~OutputFile() {
  closeAndRemove();
}

Status OutputFile::open() {
  if (isOtherThanAFile(target_)) {
    return Status::failure(fillIn(
        tr("Cannot write {1}: it is not a regular file. Choose a file name."), {target_.string()}));
  }
  const mode_t mode = readers_ == Readers::OwnerOnly ? 0600 : 0644;
  fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd_ < 0) return systemFailure(tr("Cannot create {1}: {2}"), partial_);
  return {};
}

Status OutputFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return systemFailure(tr("Cannot write {1}: {2}"), target_);
    bytes.remove_prefix(static_cast<std::size_t>(written));
    written_ += static_cast<std::uint64_t>(written);
  }
  startWriteback();
  return {};
}

// Storage takes the bytes while the rest is still being made, so that commit() has only the
// last few megabytes left to wait for instead of the whole file.
void OutputFile::startWriteback() {
#ifdef __linux__
  if (written_ - writebackStart_ < kWritebackBytes) return;
  // Only starts the writing; a refusal leaves it all to the flush in commit().
  ::sync_file_range(fd_, static_cast<off_t>(writebackStart_),
                    static_cast<off_t>(written_ - writebackStart_), SYNC_FILE_RANGE_WRITE);
  writebackStart_ = written_;
#endif
}

Status OutputFile::commit() {
  Status status;
  if (::fsync(fd_) != 0) status = systemFailure(tr("Cannot write {1}: {2}"), target_);
  const int fd = fd_;
  fd_ = -1;
  // close reports a late write error of a network file system.
  if (::close(fd) != 0 && status.ok()) status = systemFailure(tr("Cannot write {1}: {2}"), target_);
  if (status.ok() && ::rename(partial_.c_str(), target_.c_str()) != 0) {
    status = systemFailure(tr("Cannot save {1}: {2}"), target_);
  }
  if (!status.ok()) {
    ::unlink(partial_.c_str());
    return status;
  }
  flushFolder(target_.parent_path());
  return {};
}

void OutputFile::flushFolder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

void OutputFile::closeAndRemove() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(partial_.c_str());
}

}  // namespace kadrel
