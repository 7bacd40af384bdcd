#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/Translation.h"

namespace kadrel {

namespace {

constexpr std::string_view kPartialPrefix = ".";
constexpr std::string_view kPartialSuffix = ".kadrel-partial";

// what holds the path as {1} and the system's reason as {2}, last, after ": ".
Status failure(const std::string& what, const fs::path& path, const std::error_code& error) {
  return Status::failure(fillIn(what, {path.string(), error.message()}));
}

Status systemFailure(const std::string& what, const fs::path& path) {
  const int code = errno;
  return Status::failure(fillIn(what, {path.string(), std::strerror(code)}));
}

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool readAll(int fd, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, out, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

bool Files::exists(const fs::path& path) const {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

bool Files::isFolder(const fs::path& path) const {
  std::error_code error;
  return fs::is_directory(path, error);
}

std::uint64_t Files::size(const fs::path& path) const {
  std::error_code error;
  const auto bytes = fs::file_size(path, error);
  return error ? 0 : bytes;
}

std::string Files::extensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

fs::path Files::partialPathOf(const fs::path& path) {
  const std::string name =
      std::string(kPartialPrefix) + path.filename().string() + std::string(kPartialSuffix);
  return path.parent_path() / name;
}

bool Files::isPartial(const std::string& name) {
  return name.starts_with(kPartialPrefix) && name.ends_with(kPartialSuffix) &&
         name.size() > kPartialPrefix.size() + kPartialSuffix.size();
}

FileEntry Files::entryOf(const fs::path& path) {
  FileEntry entry;
  entry.path = path;
  entry.name = path.filename().string();
  entry.extension = extensionOf(entry.name);
  // One stat for the kind, the size and the time: a capture folder lists thousands of frames.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return entry;
  entry.isFolder = S_ISDIR(info.st_mode);
  if (S_ISREG(info.st_mode)) entry.sizeBytes = static_cast<std::uint64_t>(info.st_size);
  const auto sinceEpoch =
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
  entry.modified = fs::file_time_type::clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(sinceEpoch));
  return entry;
}

std::vector<FileEntry> Files::list(const fs::path& folder) const {
  std::vector<FileEntry> entries;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return entries;
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    entries.push_back(entryOf(it->path()));
  }
  return entries;
}

Result<std::string> Files::read(const fs::path& path, std::uint64_t maxBytes,
                                std::string storage) const {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error) return failure(tr("Cannot read {1}: {2}"), path, error);
  if (fs::is_directory(status)) {
    return Status::failure(fillIn(tr("{1} is a folder"), {path.string()}));
  }
  if (!fs::is_regular_file(status)) {
    return Status::failure(fillIn(tr("{1} is not a file"), {path.string()}));
  }
  const std::uintmax_t bytesOnDisk = fs::file_size(path, error);
  if (error) return failure(tr("Cannot read {1}: {2}"), path, error);
  if (bytesOnDisk > maxBytes) {
    return Status::failure(
        fillIn(tr("{1} is too large ({2} bytes; at most {3})"),
               {path.string(), std::to_string(bytesOnDisk), std::to_string(maxBytes)}));
  }
  // O_NONBLOCK: a file replaced by a FIFO between the test and the open must not hang us.
  Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (in.get() < 0) return systemFailure(tr("Cannot read {1}: {2}"), path);
  // One read into a string of the file's size: reading a frame of a few megabytes character by
  // character costs more than decoding it.
  storage.resize(static_cast<std::size_t>(bytesOnDisk));
  if (!readAll(in.get(), storage.data(), storage.size()))
    return systemFailure(tr("Cannot read {1}: {2}"), path);
  return storage;
}

Status Files::write(const fs::path& path, std::string_view bytes) {
  Result<std::unique_ptr<OutputFile>> out = createOutput(path);
  if (!out) return out.status();
  if (Status written = (*out)->write(bytes); !written) return written;
  return (*out)->commit();
}

Result<std::unique_ptr<OutputFile>> Files::createOutput(const fs::path& target) {
  if (target.has_parent_path()) {
    if (Status made = makeFolder(target.parent_path()); !made) return made;
  }
  auto file = std::make_unique<OutputFile>(target);
  if (Status opened = file->open(); !opened) return opened;
  return file;
}

Status Files::rename(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return systemFailure(tr("Cannot save {1}: {2}"), to);
  OutputFile::flushFolder(to.parent_path());
  return {};
}

Status Files::makeFolder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return failure(tr("Cannot create the folder {1}: {2}"), folder, error);
  return {};
}

Status Files::copy(const fs::path& from, const fs::path& to) {
  const fs::path staging = partialPathOf(to);
  // What a killed copy left under the partial name is no part of this one.
  remove(staging).ignoreFailure();
  Status copied = copyWhole(from, staging);
  if (copied) copied = remove(to);
  if (copied) copied = rename(staging, to);
  if (!copied) remove(staging).ignoreFailure();
  return copied;
}

Status Files::copyWhole(const fs::path& from, const fs::path& to) {
  if (!isFolder(from)) {
    const Result<std::string> bytes = read(from);
    return bytes ? write(to, *bytes) : bytes.status();
  }
  if (Status made = makeFolder(to); !made) return made;
  for (const FileEntry& entry : list(from)) {
    if (Status copied = copyWhole(entry.path, to / entry.name); !copied) return copied;
  }
  return {};
}

Status Files::remove(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return failure(tr("Cannot delete {1}: {2}"), path, error);
  return {};
}

Status Files::removeUnlessStopped(const fs::path& path, const std::atomic<bool>& stop) {
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(path, error))) {
    for (const FileEntry& entry : list(path)) {
      if (Status removed = removeUnlessStopped(entry.path, stop); !removed) return removed;
    }
  }
  if (stop) return Status::failure(fillIn(tr("Stopped deleting {1}"), {path.string()}));
  return remove(path);
}

int Files::removePartials(const fs::path& folder) {
  int removed = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    if (!isPartial(it->path().filename().string())) continue;
    // A partial folder goes with everything in it; the walk does not enter it.
    it.disable_recursion_pending();
    if (fs::remove_all(it->path(), error) > 0) ++removed;
  }
  return removed;
}

std::uint64_t Files::freeSpace(const fs::path& path) const {
  std::error_code error;
  fs::path probe = path;
  while (!probe.empty() && !fs::exists(probe, error)) {
    if (probe == probe.parent_path()) break;
    probe = probe.parent_path();
  }
  const auto info = fs::space(probe.empty() ? fs::path(".") : probe, error);
  return error ? 0 : info.available;
}

}  // namespace kadrel
