#include "GatewayStaging.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrel {

namespace {

constexpr std::size_t kIdLength = 24;
// What a piece may gather in memory before it is written.
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr const char* kPartial = ".part";

std::string randomId() {
  unsigned char bytes[kIdLength / 2];
  randombytes_buf(bytes, sizeof bytes);
  char hex[kIdLength + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool isId(const std::string& id) {
  if (id.size() != kIdLength) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string systemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

struct GatewayStaging::Upload {
  std::string name;
  std::string session;
  std::string account;
  std::uint64_t sequence = 0;
  std::mutex mutex;
  int file = -1;
  std::uint64_t bytes = 0;
  std::string pending;
  Clock::time_point touched;
};

GatewayStaging::GatewayStaging(std::filesystem::path folder, Limits limits,
                               std::function<Clock::time_point()> clock)
    : folder_(std::move(folder)), limits_(limits), clock_(std::move(clock)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (const long most = pathconf(folder_.c_str(), _PC_NAME_MAX); most > 0) {
    nameMax_ = static_cast<std::size_t>(most);
  }
  removeLeftovers();
}

GatewayStaging::~GatewayStaging() {
  for (const auto& [id, upload] : uploads_) {
    if (upload->file >= 0) ::close(upload->file);
  }
}

void GatewayStaging::removeLeftovers() {
  std::error_code error;
  const auto oldest = std::filesystem::file_time_type::clock::now() - limits_.kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    const bool partial = entry.path().extension() == kPartial;
    std::error_code ignored;
    if (partial || entry.last_write_time(ignored) < oldest) {
      std::filesystem::remove(entry.path(), ignored);
    } else if (entry.is_regular_file(ignored)) {
      // Staged by an earlier run and still publishable: it counts in the total.
      const std::uint64_t bytes = entry.file_size(ignored);
      staged_[name] = {"", bytes, clock_()};
      totalBytes_ += bytes;
    }
  }
}

std::string GatewayStaging::nameProblem(const std::string& name) const {
  if (name.empty()) return "The file name is empty";
  if (name.size() > nameMax_) {
    return "The file name is longer than " + std::to_string(nameMax_) + " bytes";
  }
  if (name.find('\0') != std::string::npos) return "The file name holds a NUL";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
    return "The file name holds a path separator";
  }
  if (name.find("..") != std::string::npos) return "The file name holds \"..\"";
  return {};
}

std::string GatewayStaging::stagedNameOf(const std::string& id, const std::string& name) const {
  const std::size_t room = nameMax_ - kIdLength - 1;
  std::size_t start = name.size() > room ? name.size() - room : 0;
  // The kept end begins with a whole character.
  while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
  return id + "_" + name.substr(start);
}

std::string GatewayStaging::roomProblem(const std::string& account, std::uint64_t size) const {
  if (size > limits_.totalBytes - std::min(totalBytes_, limits_.totalBytes)) {
    return "The gateway's staging space is full; try again later";
  }
  const auto it = accountBytes_.find(account);
  const std::uint64_t used = it == accountBytes_.end() ? 0 : it->second;
  if (!account.empty() && size > limits_.accountBytes - std::min(used, limits_.accountBytes)) {
    return "This account's unpublished uploads are at their limit of " +
           std::to_string(limits_.accountBytes) + " bytes";
  }
  return {};
}

Result<std::string> GatewayStaging::begin(const std::string& name, const std::string& session,
                                          const std::string& account) {
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Result<std::string>::failure(problem);
  }
  std::string oldest;
  {
    std::lock_guard lock(mutex_);
    std::size_t ofAccount = 0;
    std::uint64_t oldestSequence = UINT64_MAX;
    for (const auto& [id, upload] : uploads_) {
      if (upload->account != account) continue;
      ++ofAccount;
      if (upload->sequence < oldestSequence) {
        oldestSequence = upload->sequence;
        oldest = id;
      }
    }
    if (ofAccount < limits_.accountUploads) oldest.clear();
    if (oldest.empty() && uploads_.size() >= limits_.uploads) {
      return Result<std::string>::failure(
          "The gateway has too many uploads under way; try again "
          "later");
    }
  }
  if (!oldest.empty()) drop(oldest);
  auto upload = std::make_shared<Upload>();
  upload->name = name;
  upload->session = session;
  upload->account = account;
  upload->touched = clock_();
  const std::string id = randomId();
  const std::filesystem::path partial = folder_ / (id + kPartial);
  upload->file = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (upload->file < 0) {
    return Result<std::string>::failure(systemError("The staging file cannot be made"));
  }
  std::lock_guard lock(mutex_);
  upload->sequence = ++sequence_;
  uploads_[id] = std::move(upload);
  return id;
}

std::shared_ptr<GatewayStaging::Upload> GatewayStaging::upload(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = uploads_.find(id);
  return it == uploads_.end() ? nullptr : it->second;
}

Result<std::string> GatewayStaging::find(const std::string& id, const std::string& name,
                                         const std::string& session) {
  const std::shared_ptr<Upload> found = upload(id);
  if (!found || found->name != name || found->session != session) {
    return Result<std::string>::failure("No upload of " + name + " was begun (newfile=1)");
  }
  return id;
}

Status GatewayStaging::write(Upload& upload) {
  std::size_t done = 0;
  while (done < upload.pending.size()) {
    const ssize_t wrote =
        ::write(upload.file, upload.pending.data() + done, upload.pending.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return Status::failure(systemError("The piece cannot be stored"));
    done += static_cast<std::size_t>(wrote);
  }
  upload.pending.clear();
  return {};
}

Status GatewayStaging::roomFor(const std::string& id, std::uint64_t size) const {
  const std::shared_ptr<Upload> found = upload(id);
  if (!found) return Status::failure("The upload has ended");
  std::lock_guard lock(mutex_);
  if (size > limits_.uploadBytes - std::min(found->bytes, limits_.uploadBytes)) {
    return Status::failure("The upload is larger than " + std::to_string(limits_.uploadBytes) +
                           " bytes");
  }
  if (const std::string problem = roomProblem(found->account, size); !problem.empty()) {
    return Status::failure(problem);
  }
  return {};
}

Status GatewayStaging::append(const std::string& id, const char* data, std::size_t size) {
  const std::shared_ptr<Upload> found = upload(id);
  if (!found) return Status::failure("The upload has ended");
  Status stored;
  {
    std::lock_guard uploadLock(found->mutex);
    stored = roomFor(id, size);
    if (stored) {
      std::lock_guard lock(mutex_);
      found->bytes += size;
      accountBytes_[found->account] += size;
      totalBytes_ += size;
      found->touched = clock_();
    }
    if (stored) {
      found->pending.append(data, size);
      if (found->pending.size() >= kWriteBytes) stored = write(*found);
    }
  }
  if (!stored) drop(id);
  return stored;
}

Status GatewayStaging::flush(const std::string& id) {
  const std::shared_ptr<Upload> found = upload(id);
  if (!found) return Status::failure("The upload has ended");
  Status written;
  {
    std::lock_guard uploadLock(found->mutex);
    written = write(*found);
    found->pending.shrink_to_fit();
  }
  if (!written) drop(id);
  return written;
}

Result<std::string> GatewayStaging::close(const std::string& id) {
  if (Status written = flush(id); !written) return written;
  std::shared_ptr<Upload> closing;
  {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) return Result<std::string>::failure("The upload has ended");
    closing = it->second;
    uploads_.erase(it);
  }
  const std::string stagedName = stagedNameOf(id, closing->name);
  const std::filesystem::path partial = folder_ / (id + kPartial);
  std::lock_guard uploadLock(closing->mutex);
  const bool closed = ::close(closing->file) == 0;
  closing->file = -1;
  if (!closed || std::rename(partial.c_str(), (folder_ / stagedName).c_str()) != 0) {
    const std::string problem = systemError("The upload cannot be staged");
    ::unlink(partial.c_str());
    std::lock_guard lock(mutex_);
    accountBytes_[closing->account] -= closing->bytes;
    totalBytes_ -= closing->bytes;
    return Result<std::string>::failure(problem);
  }
  std::lock_guard lock(mutex_);
  staged_[stagedName] = {closing->account, closing->bytes, clock_()};
  return stagedName;
}

void GatewayStaging::drop(const std::string& id) {
  std::shared_ptr<Upload> dropped;
  {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end()) return;
    dropped = it->second;
    uploads_.erase(it);
    accountBytes_[dropped->account] -= dropped->bytes;
    totalBytes_ -= dropped->bytes;
  }
  std::lock_guard uploadLock(dropped->mutex);
  if (dropped->file >= 0) ::close(dropped->file);
  dropped->file = -1;
  // A stray partial file harms nothing: the next start removes it.
  ::unlink((folder_ / (id + kPartial)).c_str());
}

void GatewayStaging::published(const std::string& name) {
  std::lock_guard lock(mutex_);
  const auto it = staged_.find(name);
  if (it == staged_.end()) return;
  accountBytes_[it->second.account] -= it->second.bytes;
  totalBytes_ -= it->second.bytes;
  staged_.erase(it);
}

void GatewayStaging::removeAbandoned() {
  const Clock::time_point oldest = clock_() - limits_.kept;
  std::vector<std::string> abandoned;
  std::vector<std::string> unpublished;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, upload] : uploads_) {
      if (upload->touched < oldest) abandoned.push_back(id);
    }
    for (const auto& [name, staged] : staged_) {
      if (staged.closed < oldest) unpublished.push_back(name);
    }
  }
  for (const std::string& id : abandoned) drop(id);
  for (const std::string& name : unpublished) {
    ::unlink((folder_ / name).c_str());
    published(name);
  }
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
