#include "upload/VideoPieces.h"

#include <fstream>

namespace kadrel {

Result<VideoPieces> VideoPieces::open(const std::filesystem::path& file, std::uint64_t pieceBytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    return Result<VideoPieces>::failure("The video " + file.string() + " cannot be read: " +
                                        (error ? error.message() : "it is not a file"));
  }
  const std::uint64_t size = std::filesystem::file_size(file, error);
  const auto modified =
      error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file, error);
  if (error) {
    return Result<VideoPieces>::failure("The video " + file.string() +
                                        " cannot be read: " + error.message());
  }
  std::ifstream probe(file, std::ios::binary);
  if (!probe) {
    return Result<VideoPieces>::failure("The video " + file.string() +
                                        " cannot be opened for reading");
  }
  return VideoPieces(file, pieceBytes == 0 ? 1 : pieceBytes, size, modified);
}

Result<std::string> VideoPieces::changed(const std::string& how) const {
  return Result<std::string>::failure("The video " + file_.string() + " " + how +
                                      " while it was being uploaded");
}

Result<std::string> VideoPieces::read(int index) const {
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(file_, error);
  if (error) return changed("went away");
  if (size != sizeBytes_ || std::filesystem::last_write_time(file_, error) != modified_ || error) {
    return changed("changed");
  }
  const std::uint64_t offset = static_cast<std::uint64_t>(index) * pieceBytes_;
  if (offset >= sizeBytes_) return std::string();
  std::string bytes(std::min(pieceBytes_, sizeBytes_ - offset), '\0');
  std::ifstream in(file_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in || static_cast<std::uint64_t>(in.gcount()) != bytes.size()) return changed("went short");
  return bytes;
}

}  // namespace kadrel
