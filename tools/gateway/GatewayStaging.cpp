#include "GatewayStaging.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Files.h"

namespace kadrel {

namespace {

std::string randomId() {
  unsigned char bytes[12];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool isId(const std::string& id) {
  if (id.size() != 24) return false;
  for (const char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string GatewayStaging::nameProblem(const std::string& name) {
  if (name.empty()) return "The file name is empty";
  if (name.size() > 255) return "The file name is longer than 255 bytes";
  if (name.find('\0') != std::string::npos) return "The file name holds a NUL";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    return "The file name holds a path separator";
  }
  if (name.find("..") != std::string::npos) return "The file name holds \"..\"";
  return {};
}

Result<std::string> GatewayStaging::begin(const std::string& name, const std::string& client) {
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Result<std::string>::failure(problem);
  }
  Files files;
  if (Status made = files.makeFolder(folder_); !made) return made;
  auto upload = std::make_shared<Upload>();
  upload->name = name;
  upload->client = client;
  const std::string id = randomId();
  upload->partial = folder_ / (id + ".part");
  std::FILE* file = std::fopen(upload->partial.c_str(), "wb");
  if (!file) {
    return Result<std::string>::failure("The staging file cannot be made: " +
                                        std::string(std::strerror(errno)));
  }
  std::fclose(file);
  std::lock_guard lock(mutex_);
  upload->sequence = ++sequence_;
  uploads_[id] = std::move(upload);
  return id;
}

Result<std::string> GatewayStaging::find(const std::string& id, const std::string& name,
                                         const std::string& client) {
  std::lock_guard lock(mutex_);
  if (!id.empty()) {
    const auto it = uploads_.find(id);
    if (it != uploads_.end() && it->second->name == name) return id;
  } else {
    // A client that keeps no cookie is known by its address: its latest upload of that name.
    std::shared_ptr<Upload> latest;
    std::string latestId;
    for (const auto& [key, upload] : uploads_) {
      if (upload->name == name && upload->client == client &&
          (!latest || upload->sequence > latest->sequence)) {
        latest = upload;
        latestId = key;
      }
    }
    if (latest) return latestId;
  }
  return Result<std::string>::failure("No upload of " + name + " was begun (newfile=1)");
}

Status GatewayStaging::append(const std::string& id, const char* data, std::size_t size) {
  std::shared_ptr<Upload> upload;
  {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) return Status::failure("The upload has ended");
    upload = it->second;
  }
  if (size > maxUploadBytes_ - std::min(upload->bytes.load(), maxUploadBytes_)) {
    drop(id);
    return Status::failure("The upload is larger than " + std::to_string(maxUploadBytes_) +
                           " bytes");
  }
  std::FILE* file = std::fopen(upload->partial.c_str(), "ab");
  const bool written = file && std::fwrite(data, 1, size, file) == size;
  const int error = errno;
  const bool closed = file && std::fclose(file) == 0;
  if (!written || !closed) {
    drop(id);
    return Status::failure("The piece cannot be stored: " + std::string(std::strerror(error)));
  }
  upload->bytes += size;
  return {};
}

Result<std::string> GatewayStaging::close(const std::string& id) {
  std::shared_ptr<Upload> upload;
  {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) return Result<std::string>::failure("The upload has ended");
    upload = it->second;
    uploads_.erase(it);
  }
  const std::string stagedName = id + "_" + upload->name;
  Files files;
  if (Status renamed = files.rename(upload->partial, folder_ / stagedName); !renamed) {
    files.remove(upload->partial).ignoreFailure();  // the upload has failed either way
    return renamed;
  }
  return stagedName;
}

void GatewayStaging::drop(const std::string& id) {
  std::shared_ptr<Upload> upload;
  {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) return;
    upload = it->second;
    uploads_.erase(it);
  }
  Files files;
  files.remove(upload->partial).ignoreFailure();  // a stray partial file harms nothing
}

Result<std::filesystem::path> GatewayStaging::staged(const std::string& path,
                                                     const std::string& name) const {
  using PathResult = Result<std::filesystem::path>;
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return PathResult::failure(problem);
  }
  if (path != "tmp/" + name) return PathResult::failure("The staged path is not tmp/ and its name");
  const auto underscore = name.find('_');
  if (underscore == std::string::npos || !isId(name.substr(0, underscore))) {
    return PathResult::failure("No file of that name was staged here");
  }
  const std::filesystem::path file = folder_ / name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
    return PathResult::failure("No file of that name was staged here");
  }
  return file;
}

}  // namespace kadrel
