#include "platform/Files.h"

#include <fstream>

namespace kadrel {

namespace {

Status failure(const char* what, const fs::path& path, const std::error_code& error) {
  return Status::failure(std::string(what) + " " + path.string() + ": " + error.message());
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

FileEntry Files::entryOf(const fs::path& path) {
  FileEntry entry;
  entry.path = path;
  entry.name = path.filename().string();
  entry.extension = extensionOf(entry.name);
  std::error_code error;
  entry.isFolder = fs::is_directory(path, error);
  if (!entry.isFolder) {
    const auto bytes = fs::file_size(path, error);
    entry.sizeBytes = error ? 0 : bytes;
  }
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

std::optional<std::string> Files::read(const fs::path& path) const {
  if (isFolder(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

Status Files::write(const fs::path& path, std::string_view bytes) {
  std::error_code error;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), error);
    if (error) return failure("Cannot create the folder of", path, error);
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Status::failure("Cannot open " + path.string() + " for writing");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return Status::failure("Cannot write " + path.string() + " (is the storage full?)");
  return {};
}

Status Files::copy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (to.has_parent_path()) {
    fs::create_directories(to.parent_path(), error);
    if (error) return failure("Cannot create the folder of", to, error);
  }
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::copy(from, to, options, error);
  if (error) return failure("Cannot copy to", to, error);
  return {};
}

Status Files::remove(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error) return failure("Cannot delete", path, error);
  return {};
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
