#include "GatewayStaging.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kadrel {

namespace {

constexpr std::size_t kIdLength = 24;
// What a piece may gather in memory before it is written.
constexpr std::size_t kWriteBytes = 256 * 1024;
constexpr const char* kPartial = ".part";
constexpr const char* kPiece = ".piece";
constexpr const char* kRecordsFailed = "The gateway's records cannot be read; try again later";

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

// The piece that a request is sending: its partial file and what it may still take.
struct GatewayStaging::Piece {
  std::mutex mutex;
  std::string account;
  std::filesystem::path partial;
  int file = -1;
  std::uint64_t bytes = 0;
  std::string pending;
  Clock::time_point started;
  // What the upload, the whole staging and the account had left when the piece began.
  std::uint64_t uploadLeft = 0;
  std::uint64_t totalLeft = 0;
  std::uint64_t accountLeft = 0;
};

namespace {

std::uint64_t leftOf(std::uint64_t limit, std::uint64_t used) {
  return limit - std::min(used, limit);
}

}  // namespace

GatewayStaging::GatewayStaging(std::filesystem::path folder, GatewayRecords& records, Limits limits,
                               std::function<Clock::time_point()> clock)
    : folder_(std::move(folder)), records_(records), limits_(limits), clock_(std::move(clock)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (const long most = pathconf(folder_.c_str(), _PC_NAME_MAX); most > 0) {
    nameMax_ = static_cast<std::size_t>(most);
  }
  removeLeftovers();
}

GatewayStaging::~GatewayStaging() {
  for (const auto& [id, piece] : pieces_) {
    if (piece->file >= 0) ::close(piece->file);
    ::unlink(piece->partial.c_str());
  }
}

std::int64_t GatewayStaging::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

void GatewayStaging::removeLeftovers() {
  std::error_code error;
  const auto oldest = std::filesystem::file_time_type::clock::now() - limits_.kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    const std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;
    const bool partial = entry.path().extension() == kPartial;
    const bool piece = entry.path().extension() == kPiece;
    const bool ofAnUpload =
        piece ? records_.upload(name.substr(0, kIdLength)).value_or({}).has_value()
              : records_.stagedUpload(name).value_or({}).has_value();
    if (partial || entry.last_write_time(ignored) < oldest || (piece && !ofAnUpload)) {
      std::filesystem::remove(entry.path(), ignored);
    } else if (!ofAnUpload) {
      // Staged by an earlier run that kept no record of it: it takes room until it goes.
      leftovers_[name] = {entry.file_size(ignored), clock_()};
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

std::filesystem::path GatewayStaging::pieceFile(const std::string& id, std::uint32_t number) const {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06u", number);
  return folder_ / (id + "." + digits + kPiece);
}

std::uint64_t GatewayStaging::bytesUnderWay(const std::string& account) const {
  std::lock_guard lock(mutex_);
  std::uint64_t bytes = 0;
  for (const auto& [id, piece] : pieces_) {
    if (account.empty() || piece->account == account) bytes += piece->bytes;
  }
  if (account.empty()) {
    for (const auto& [name, leftover] : leftovers_) bytes += leftover.bytes;
  }
  return bytes;
}

std::string GatewayStaging::roomProblem(const GatewayRecords::Upload& upload,
                                        std::uint64_t size) const {
  if (size > leftOf(limits_.uploadBytes, upload.bytes)) {
    return "The upload is larger than " + std::to_string(limits_.uploadBytes) + " bytes";
  }
  const Result<GatewayRecords::Usage> usage = records_.usage(upload.account);
  if (!usage) return kRecordsFailed;
  if (size > leftOf(limits_.totalBytes, usage->totalBytes + bytesUnderWay(""))) {
    return "The gateway's staging space is full; try again later";
  }
  if (!upload.account.empty() &&
      size > leftOf(limits_.accountBytes, usage->accountBytes + bytesUnderWay(upload.account))) {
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
  const Result<GatewayRecords::Usage> usage = records_.usage(account);
  if (!usage) return Result<std::string>::failure(kRecordsFailed);
  if (usage->accountOpenUploads >= limits_.accountUploads) {
    const auto oldest = records_.oldestOpenUpload(account);
    if (oldest.ok() && oldest->has_value()) drop((*oldest)->id);
  } else if (usage->openUploads >= limits_.uploads) {
    return Result<std::string>::failure(
        "The gateway has too many uploads under way; try again later");
  }
  const std::string id = randomId();
  if (!records_.beginUpload({id, name, session, account, 0, 0, nowSeconds(), ""})) {
    return Result<std::string>::failure(kRecordsFailed);
  }
  return id;
}

Result<std::string> GatewayStaging::find(const std::string& id, const std::string& name,
                                         const std::string& session) {
  const auto upload = isId(id) ? records_.upload(id).value_or({}) : std::nullopt;
  if (!upload || !upload->stagedName.empty() || upload->name != name ||
      upload->session != session) {
    return Result<std::string>::failure("No upload of " + name + " was begun (newfile=1)");
  }
  return id;
}

std::shared_ptr<GatewayStaging::Piece> GatewayStaging::piece(const std::string& id) const {
  std::lock_guard lock(mutex_);
  const auto it = pieces_.find(id);
  return it == pieces_.end() ? nullptr : it->second;
}

Result<std::shared_ptr<GatewayStaging::Piece>> GatewayStaging::pieceOf(const std::string& id) {
  using PieceResult = Result<std::shared_ptr<Piece>>;
  if (std::shared_ptr<Piece> under = piece(id)) return under;
  const auto upload = records_.upload(id);
  if (!upload) return PieceResult::failure(kRecordsFailed);
  if (!upload->has_value() || !(*upload)->stagedName.empty()) {
    return PieceResult::failure("The upload has ended");
  }
  const Result<GatewayRecords::Usage> usage = records_.usage((*upload)->account);
  if (!usage) return PieceResult::failure(kRecordsFailed);
  auto begun = std::make_shared<Piece>();
  begun->account = (*upload)->account;
  begun->started = clock_();
  begun->uploadLeft = leftOf(limits_.uploadBytes, (*upload)->bytes);
  begun->totalLeft = leftOf(limits_.totalBytes, usage->totalBytes + bytesUnderWay(""));
  begun->accountLeft =
      begun->account.empty()
          ? UINT64_MAX
          : leftOf(limits_.accountBytes, usage->accountBytes + bytesUnderWay(begun->account));
  begun->partial = folder_ / (id + "." + randomId() + kPartial);
  begun->file = ::open(begun->partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (begun->file < 0) return PieceResult::failure(systemError("The piece cannot be stored"));
  std::lock_guard lock(mutex_);
  pieces_[id] = begun;
  return begun;
}

Status GatewayStaging::write(Piece& piece) {
  std::size_t done = 0;
  while (done < piece.pending.size()) {
    const ssize_t wrote =
        ::write(piece.file, piece.pending.data() + done, piece.pending.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return Status::failure(systemError("The piece cannot be stored"));
    done += static_cast<std::size_t>(wrote);
  }
  piece.pending.clear();
  return {};
}

Status GatewayStaging::roomFor(const std::string& id, std::uint64_t size) const {
  const auto upload = records_.upload(id);
  if (!upload) return Status::failure(kRecordsFailed);
  if (!upload->has_value()) return Status::failure("The upload has ended");
  const std::shared_ptr<Piece> under = piece(id);
  const std::uint64_t sending = under ? under->bytes : 0;
  if (const std::string problem = roomProblem(**upload, size + sending); !problem.empty()) {
    return Status::failure(problem);
  }
  return {};
}

Status GatewayStaging::append(const std::string& id, const char* data, std::size_t size) {
  Result<std::shared_ptr<Piece>> found = pieceOf(id);
  Status stored = found ? Status() : Status::failure(found.error());
  if (stored) {
    Piece& under = **found;
    std::lock_guard pieceLock(under.mutex);
    const std::uint64_t bytes = under.bytes + size;
    if (bytes > under.uploadLeft) {
      stored = Status::failure("The upload is larger than " + std::to_string(limits_.uploadBytes) +
                               " bytes");
    } else if (bytes > under.totalLeft) {
      stored = Status::failure("The gateway's staging space is full; try again later");
    } else if (bytes > under.accountLeft) {
      stored = Status::failure("This account's unpublished uploads are at their limit of " +
                               std::to_string(limits_.accountBytes) + " bytes");
    } else {
      std::lock_guard lock(mutex_);  // bytesUnderWay reads it
      under.bytes = bytes;
    }
    if (stored) {
      under.pending.append(data, size);
      if (under.pending.size() >= kWriteBytes) stored = write(under);
    }
  }
  if (!stored) drop(id);
  return stored;
}

void GatewayStaging::endPiece(const std::string& id) {
  std::shared_ptr<Piece> ended;
  {
    std::lock_guard lock(mutex_);
    const auto it = pieces_.find(id);
    if (it == pieces_.end()) return;
    ended = it->second;
    pieces_.erase(it);
  }
  std::lock_guard pieceLock(ended->mutex);
  if (ended->file >= 0) ::close(ended->file);
  ended->file = -1;
  ::unlink(ended->partial.c_str());
}

Status GatewayStaging::flush(const std::string& id) {
  const std::shared_ptr<Piece> under = piece(id);
  if (!under) return Status::failure("The upload has ended");
  Status written;
  std::optional<std::uint32_t> number;
  {
    std::lock_guard pieceLock(under->mutex);
    written = write(*under);
    if (written && ::close(under->file) != 0) {
      written = Status::failure(systemError("The piece cannot be stored"));
    }
    under->file = -1;
    if (written) {
      const auto counted = records_.addPiece(id, under->bytes, nowSeconds());
      if (!counted) written = Status::failure(kRecordsFailed);
      if (counted && !counted->has_value()) written = Status::failure("The upload has ended");
      if (written) number = **counted;
    }
    if (written && std::rename(under->partial.c_str(), pieceFile(id, *number).c_str()) != 0) {
      written = Status::failure(systemError("The piece cannot be stored"));
    }
  }
  endPiece(id);
  if (!written) drop(id);
  return written;
}

Status GatewayStaging::join(const std::string& id, std::uint32_t pieces,
                            const std::string& stagedName) {
  const std::filesystem::path partial = folder_ / (id + kPartial);
  const int out = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return Status::failure(systemError("The upload cannot be staged"));
  Status joined;
  std::vector<char> buffer(kWriteBytes);
  for (std::uint32_t number = 0; joined && number < pieces; ++number) {
    const int in = ::open(pieceFile(id, number).c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) joined = Status::failure(systemError("A piece of the upload is missing"));
    for (ssize_t got = 1; joined && got > 0;) {
      got = ::read(in, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) joined = Status::failure(systemError("A piece cannot be read"));
      for (ssize_t done = 0; joined && got > 0 && done < got;) {
        const ssize_t wrote =
            ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) joined = Status::failure(systemError("The upload cannot be staged"));
        done += std::max<ssize_t>(wrote, 0);
      }
    }
    if (in >= 0) ::close(in);
  }
  if (joined && ::fsync(out) != 0)
    joined = Status::failure(systemError("The upload cannot be staged"));
  if (::close(out) != 0 && joined)
    joined = Status::failure(systemError("The upload cannot be staged"));
  if (joined && std::rename(partial.c_str(), (folder_ / stagedName).c_str()) != 0) {
    joined = Status::failure(systemError("The upload cannot be staged"));
  }
  if (!joined) ::unlink(partial.c_str());
  return joined;
}

void GatewayStaging::removeFiles(const std::string& id, std::uint32_t pieces,
                                 const std::string& stagedName) {
  for (std::uint32_t number = 0; number < pieces; ++number) {
    ::unlink(pieceFile(id, number).c_str());
  }
  ::unlink((folder_ / (id + kPartial)).c_str());
  if (!stagedName.empty()) ::unlink((folder_ / stagedName).c_str());
}

Result<std::string> GatewayStaging::close(const std::string& id) {
  if (piece(id)) {
    if (Status written = flush(id); !written) return Result<std::string>::failure(written.error());
  }
  const auto open = records_.upload(id);
  if (!open) return Result<std::string>::failure(kRecordsFailed);
  if (!open->has_value() || !(*open)->stagedName.empty()) {
    return Result<std::string>::failure("The upload has ended");
  }
  const std::string stagedName = stagedNameOf(id, (*open)->name);
  const Result<bool> closed = records_.closeUpload(id, stagedName, nowSeconds());
  if (!closed) return Result<std::string>::failure(kRecordsFailed);
  if (!*closed) return Result<std::string>::failure("The upload has ended");
  // Read again: the count is final only once the upload is closed.
  const auto upload = records_.upload(id).value_or({});
  const std::uint32_t pieces = upload ? upload->pieces : 0;
  if (Status joined = join(id, pieces, stagedName); !joined) {
    removeFiles(id, pieces, "");
    static_cast<void>(records_.removeUpload(id));  // the failure to stage is the one answered
    return Result<std::string>::failure(joined.error());
  }
  removeFiles(id, pieces, "");
  return stagedName;
}

void GatewayStaging::drop(const std::string& id) {
  endPiece(id);
  const auto upload = records_.upload(id).value_or({});
  if (!upload) return;
  removeFiles(id, upload->pieces, upload->stagedName);
  // A record that stays is removed by the next sweep.
  static_cast<void>(records_.removeUpload(id));
}

void GatewayStaging::published(const std::string& name) {
  const auto upload = records_.stagedUpload(name).value_or({});
  if (upload) static_cast<void>(records_.removeUpload(upload->id));  // the sweep removes it else
}

void GatewayStaging::removeAbandoned() {
  const Clock::time_point oldest = clock_() - limits_.kept;
  const std::int64_t oldestSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(oldest.time_since_epoch()).count();
  for (const GatewayRecords::Upload& upload :
       records_.uploadsTouchedBefore(oldestSeconds).value_or({})) {
    endPiece(upload.id);
    removeFiles(upload.id, upload.pieces, upload.stagedName);
    static_cast<void>(records_.removeUpload(upload.id));  // tried again at the next sweep
  }
  std::vector<std::string> stalePieces;
  std::vector<std::string> staleLeftovers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, under] : pieces_) {
      if (under->started < oldest) stalePieces.push_back(id);
    }
    for (const auto& [name, leftover] : leftovers_) {
      if (leftover.found < oldest) staleLeftovers.push_back(name);
    }
    for (const std::string& name : staleLeftovers) leftovers_.erase(name);
  }
  for (const std::string& id : stalePieces) endPiece(id);
  for (const std::string& name : staleLeftovers) ::unlink((folder_ / name).c_str());
  removeOrphans();
}

void GatewayStaging::removeOrphans() {
  std::error_code error;
  const auto oldest = std::filesystem::file_time_type::clock::now() - limits_.kept;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    std::error_code ignored;
    const std::string name = entry.path().filename().string();
    if (entry.last_write_time(ignored) >= oldest) continue;
    {
      std::lock_guard lock(mutex_);
      if (leftovers_.count(name)) continue;
    }
    // A node that ended amid a piece, or a sweep on another node, leaves files that no record
    // holds.
    if (!records_.upload(name.substr(0, kIdLength)).value_or({}).has_value()) {
      std::filesystem::remove(entry.path(), ignored);
    }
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
  if (underscore == std::string::npos || !isId(name.substr(0, underscore)) ||
      !records_.stagedUpload(name).value_or({})) {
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
