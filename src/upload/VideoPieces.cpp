#include "upload/VideoPieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrel {

namespace {

bool readFully(int descriptor, std::string& bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(descriptor, bytes.data() + done, bytes.size() - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

// The descriptor that every copy of the pieces reads from, closed with the last of them.
class VideoPieces::OpenFile {
 public:
  OpenFile(std::filesystem::path path, int descriptor)
      : path(std::move(path)), descriptor(descriptor) {}
  ~OpenFile() { ::close(descriptor); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  const std::filesystem::path path;
  const int descriptor;
};

Result<VideoPieces> VideoPieces::open(const std::filesystem::path& file, std::uint64_t pieceBytes) {
  const auto unreadable = [&file](const std::string& why) {
    return Result<VideoPieces>::failure("The video " + file.string() + " cannot be read: " + why);
  };
  // Non-blocking: a FIFO in its place must not hold the open; it is then refused as no file.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    if (errno == EACCES) {
      return Result<VideoPieces>::failure("The video " + file.string() +
                                          " cannot be opened for reading");
    }
    return unreadable(std::strerror(errno));
  }
  auto opened = std::make_shared<const OpenFile>(file, descriptor);
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return unreadable(std::strerror(errno));
  if (!S_ISREG(status.st_mode)) return unreadable("it is not a file");
  return VideoPieces(std::move(opened), pieceBytes == 0 ? 1 : pieceBytes,
                     static_cast<std::uint64_t>(status.st_size), status.st_mtim);
}

Result<std::string> VideoPieces::changed(const std::string& how) const {
  return Result<std::string>::failure("The video " + file_->path.string() + " " + how +
                                      " while it was being uploaded");
}

Result<std::string> VideoPieces::read(int index) const {
  struct stat status {};
  // A file removed, or replaced under its name, has no link left.
  if (::fstat(file_->descriptor, &status) != 0 || status.st_nlink == 0) {
    return changed("went away");
  }
  if (static_cast<std::uint64_t>(status.st_size) != sizeBytes_ ||
      status.st_mtim.tv_sec != modified_.tv_sec || status.st_mtim.tv_nsec != modified_.tv_nsec) {
    return changed("changed");
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(index) * pieceBytes_;
  if (offset >= sizeBytes_) return std::string();
  std::string bytes(std::min(pieceBytes_, sizeBytes_ - offset), '\0');
  if (!readFully(file_->descriptor, bytes, offset)) return changed("went short");
  return bytes;
}

}  // namespace kadrel
