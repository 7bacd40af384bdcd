#include "GatewayStaging.h"

#include <sodium.h>

namespace kadrel {

namespace {

constexpr std::size_t kIdLength = 24;
constexpr const char* kRecordsFailed = "The gateway's records cannot be read; try again later";
constexpr const char* kEnded = "The upload has ended";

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

std::uint64_t leftOf(std::uint64_t limit, std::uint64_t used) {
  return limit - std::min(used, limit);
}

}  // namespace

// What a piece may take, fixed when it begins: the upload's offset and what the upload, the
// whole staging and the account had left then.
class GatewayStaging::Piece {
 public:
  Piece(GatewayStaging& staging, std::string id, std::string account)
      : staging_(staging), id(std::move(id)), account(std::move(account)) {}
  ~Piece() { staging_.countUnderWay(account, 0, bytes); }
  Piece(const Piece&) = delete;
  Piece& operator=(const Piece&) = delete;

 private:
  friend class GatewayStaging;
  GatewayStaging& staging_;
  std::string id;
  std::string account;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::uint64_t uploadLeft = 0;
  std::uint64_t totalLeft = 0;
  std::uint64_t accountLeft = 0;
  std::unique_ptr<VideoStore::PieceWriter> writer;
  bool ended = false;
};

GatewayStaging::GatewayStaging(VideoStore& store, GatewayRecords& records, Limits limits,
                               std::function<Clock::time_point()> clock)
    : store_(store),
      records_(records),
      limits_(limits),
      clock_(std::move(clock)),
      nameMax_(store.nameMax()) {
  removeLeftovers();
}

GatewayStaging::~GatewayStaging() = default;

std::int64_t GatewayStaging::nowSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
}

void GatewayStaging::removeLeftovers() {
  const Clock::time_point oldest = Clock::now() - limits_.kept;
  for (const VideoStore::Entry& entry : store_.entries()) {
    // Pieces of an upload that another node may be receiving stay while its record does.
    const bool known = entry.staged ? records_.stagedUpload(entry.name).value_or({}).has_value()
                                    : records_.upload(entry.upload).value_or({}).has_value();
    if ((entry.modified && *entry.modified < oldest) || (!entry.staged && !known)) {
      store_.removeEntry(entry.name);
    } else if (!known) {
      // Staged by an earlier run that kept no record of it: it takes room until it goes.
      leftovers_[entry.name] = {entry.bytes, clock_()};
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

std::uint64_t GatewayStaging::bytesUnderWay(const std::string& account) const {
  std::lock_guard lock(mutex_);
  std::uint64_t bytes = 0;
  for (const auto& [owner, sending] : underWay_) {
    if (account.empty() || owner == account) bytes += sending;
  }
  if (account.empty()) {
    for (const auto& [name, leftover] : leftovers_) bytes += leftover.bytes;
  }
  return bytes;
}

void GatewayStaging::countUnderWay(const std::string& account, std::uint64_t more,
                                   std::uint64_t fewer) {
  std::lock_guard lock(mutex_);
  std::uint64_t& sending = underWay_[account];
  sending = sending + more - std::min(fewer, sending + more);
  if (sending == 0) underWay_.erase(account);
}

Result<GatewayRecords::Upload> GatewayStaging::begin(const std::string& name,
                                                     const std::string& session,
                                                     const std::string& account) {
  using Begun = Result<GatewayRecords::Upload>;
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Begun::failure(problem);
  }
  const Result<GatewayRecords::Usage> usage = records_.usage(account);
  if (!usage) return Begun::failure(kRecordsFailed);
  if (usage->accountOpenUploads >= limits_.accountUploads) {
    const auto oldest = records_.oldestOpenUpload(account);
    if (oldest.ok() && oldest->has_value()) drop((*oldest)->id);
  } else if (usage->openUploads >= limits_.uploads) {
    return Begun::failure("The gateway has too many uploads under way; try again later");
  }
  const GatewayRecords::Upload upload{randomId(), name, session, account, 0, 0, nowSeconds(), ""};
  if (!records_.beginUpload(upload)) return Begun::failure(kRecordsFailed);
  return upload;
}

Result<GatewayRecords::Upload> GatewayStaging::find(const std::string& id, const std::string& name,
                                                    const std::string& session) {
  const auto upload = isId(id) ? records_.upload(id).value_or({}) : std::nullopt;
  if (!upload || !upload->stagedName.empty() || upload->name != name ||
      upload->session != session) {
    return Result<GatewayRecords::Upload>::failure("No upload of " + name +
                                                   " was begun (newfile=1)");
  }
  return *upload;
}

bool GatewayStaging::capsOutOfReach(const GatewayRecords::Upload& upload,
                                    const GatewayRecords::Usage& usage) const {
  const auto whole = [this](std::size_t uploads) {
    return uploads > UINT64_MAX / std::max<std::uint64_t>(limits_.uploadBytes, 1)
               ? UINT64_MAX
               : uploads * limits_.uploadBytes;
  };
  return whole(usage.openUploads) <= leftOf(limits_.totalBytes, usage.totalBytes) &&
         (upload.account.empty() ||
          whole(usage.accountOpenUploads) <= leftOf(limits_.accountBytes, usage.accountBytes));
}

Result<GatewayStaging::StoredBytes> GatewayStaging::storedBytes(
    const GatewayRecords::Upload& upload, const GatewayRecords::Usage& usage) {
  if (!store_.countsPieces()) return StoredBytes{upload.bytes, 0, 0};
  if (capsOutOfReach(upload, usage)) {
    const Result<VideoStore::Pieces> pieces = store_.pieces(upload.id);
    if (!pieces) return Result<StoredBytes>::failure(pieces.error());
    return StoredBytes{pieces->bytes, 0, 0};
  }
  const Result<std::vector<GatewayRecords::Upload>> open = records_.openUploads();
  if (!open) return Result<StoredBytes>::failure(kRecordsFailed);
  StoredBytes stored;
  for (const GatewayRecords::Upload& other : *open) {
    const Result<VideoStore::Pieces> pieces = store_.pieces(other.id);
    if (!pieces) return Result<StoredBytes>::failure(pieces.error());
    stored.open += pieces->bytes;
    if (other.account == upload.account) stored.accountOpen += pieces->bytes;
    if (other.id == upload.id) stored.upload = pieces->bytes;
  }
  return stored;
}

Result<std::shared_ptr<GatewayStaging::Piece>> GatewayStaging::receive(
    const GatewayRecords::Upload& upload) {
  using PieceResult = Result<std::shared_ptr<Piece>>;
  const Result<GatewayRecords::Usage> usage = records_.usage(upload.account);
  if (!usage) return PieceResult::failure(kRecordsFailed);
  const Result<StoredBytes> stored = storedBytes(upload, *usage);
  if (!stored) return PieceResult::failure(stored.error());
  auto piece = std::make_shared<Piece>(*this, upload.id, upload.account);
  piece->offset = stored->upload;
  piece->uploadLeft = leftOf(limits_.uploadBytes, piece->offset);
  piece->totalLeft =
      leftOf(limits_.totalBytes, usage->totalBytes + stored->open + bytesUnderWay(""));
  piece->accountLeft =
      piece->account.empty()
          ? UINT64_MAX
          : leftOf(limits_.accountBytes,
                   usage->accountBytes + stored->accountOpen + bytesUnderWay(piece->account));
  return piece;
}

Status GatewayStaging::roomFor(const Piece& piece, std::uint64_t size) const {
  if (size > piece.uploadLeft) {
    return Status::failure("The upload is larger than " + std::to_string(limits_.uploadBytes) +
                           " bytes");
  }
  if (size > piece.totalLeft) {
    return Status::failure("The gateway's staging space is full; try again later");
  }
  if (size > piece.accountLeft) {
    return Status::failure("This account's unpublished uploads are at their limit of " +
                           std::to_string(limits_.accountBytes) + " bytes");
  }
  return {};
}

Status GatewayStaging::append(Piece& piece, std::string_view bytes) {
  if (piece.ended) return Status::failure(kEnded);
  const std::uint64_t total = piece.bytes + bytes.size();
  Status stored = roomFor(piece, total);
  if (stored && !piece.writer) {
    auto opened = store_.writePiece(piece.id, piece.offset);
    if (opened) piece.writer = std::move(*opened);
    if (!opened) stored = Status::failure(opened.error());
  }
  if (stored) stored = piece.writer->write(bytes);
  if (stored) {
    countUnderWay(piece.account, bytes.size(), 0);
    piece.bytes = total;
  } else {
    piece.ended = true;
    drop(piece.id);
  }
  return stored;
}

Status GatewayStaging::store(Piece& piece) {
  if (piece.ended) return Status::failure(kEnded);
  piece.ended = true;
  Status stored;
  if (piece.writer) {
    const Result<bool> finished = piece.writer->finish();
    if (!finished) stored = Status::failure(finished.error());
    if (finished && !*finished) stored = Status::failure(kEnded);
  }
  if (stored && !store_.countsPieces()) {
    const auto counted = records_.addPiece(piece.id, piece.offset, piece.bytes, nowSeconds());
    if (!counted) stored = Status::failure(kRecordsFailed);
    if (counted && !counted->has_value()) stored = Status::failure(kEnded);
  }
  if (!stored) drop(piece.id);
  return stored;
}

Result<std::string> GatewayStaging::close(const std::string& id) {
  const auto open = records_.upload(id);
  if (!open) return Result<std::string>::failure(kRecordsFailed);
  if (!open->has_value() || !(*open)->stagedName.empty()) {
    return Result<std::string>::failure(kEnded);
  }
  const std::string stagedName = stagedNameOf(id, (*open)->name);
  std::optional<std::uint64_t> counted;
  if (store_.countsPieces()) {
    const Result<VideoStore::Pieces> pieces = store_.pieces(id);
    if (!pieces) return Result<std::string>::failure(pieces.error());
    counted = pieces->bytes;
  }
  const Result<bool> closed = records_.closeUpload(id, stagedName, nowSeconds(), counted);
  if (!closed) return Result<std::string>::failure(kRecordsFailed);
  if (!*closed) return Result<std::string>::failure(kEnded);
  // Read again: the count is final only once the upload is closed.
  const auto upload = records_.upload(id).value_or({});
  if (!upload) return Result<std::string>::failure(kEnded);
  if (Status composed = store_.compose(id, upload->bytes, stagedName); !composed) {
    store_.remove(id, stagedName);
    records_.removeUpload(id).ignoreFailure();  // the failure to stage is the one answered
    return Result<std::string>::failure(composed.error());
  }
  return stagedName;
}

void GatewayStaging::drop(const std::string& id) {
  const auto upload = records_.upload(id).value_or({});
  if (!upload) return;
  store_.remove(id, upload->stagedName);
  // A record that stays is removed by the next sweep.
  records_.removeUpload(id).ignoreFailure();
}

void GatewayStaging::published(const std::string& name) {
  const auto upload = records_.stagedUpload(name).value_or({});
  if (upload) records_.removeUpload(upload->id).ignoreFailure();  // the sweep removes it else
}

void GatewayStaging::removeAbandoned() {
  const Clock::time_point oldest = clock_() - limits_.kept;
  const std::int64_t oldestSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(oldest.time_since_epoch()).count();
  for (const GatewayRecords::Upload& upload :
       records_.uploadsTouchedBefore(oldestSeconds).value_or({})) {
    if (piecesWrittenSince(upload, oldest)) continue;
    store_.remove(upload.id, upload.stagedName);
    records_.removeUpload(upload.id).ignoreFailure();  // tried again at the next sweep
  }
  std::vector<std::string> staleLeftovers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, leftover] : leftovers_) {
      if (leftover.found < oldest) staleLeftovers.push_back(name);
    }
    for (const std::string& name : staleLeftovers) leftovers_.erase(name);
  }
  for (const std::string& name : staleLeftovers) store_.removeEntry(name);
  removeOrphans();
}

bool GatewayStaging::piecesWrittenSince(const GatewayRecords::Upload& upload,
                                        Clock::time_point since) const {
  if (!upload.stagedName.empty() || !store_.countsPieces()) return false;
  const Result<VideoStore::Pieces> pieces = store_.pieces(upload.id);
  return pieces.ok() && pieces->modified && *pieces->modified >= since;
}

void GatewayStaging::removeOrphans() {
  const Clock::time_point oldest = Clock::now() - limits_.kept;
  for (const VideoStore::Entry& entry : store_.entries()) {
    // Of an age the store does not say, bytes without a record are gone at the first sweep.
    if (entry.modified && *entry.modified >= oldest) continue;
    {
      std::lock_guard lock(mutex_);
      if (leftovers_.count(entry.name)) continue;
    }
    // A node that ended amid a piece or a closing, or a sweep on another node, leaves bytes
    // that no record holds.
    if (!records_.upload(entry.upload).value_or({}).has_value()) store_.removeEntry(entry.name);
  }
}

Result<std::string> GatewayStaging::staged(const std::string& path, const std::string& name) const {
  if (const std::string problem = nameProblem(name); !problem.empty()) {
    return Result<std::string>::failure(problem);
  }
  if (path != "tmp/" + name) {
    return Result<std::string>::failure("The staged path is not tmp/ and its name");
  }
  const auto underscore = name.find('_');
  if (underscore == std::string::npos || !isId(name.substr(0, underscore)) ||
      !records_.stagedUpload(name).value_or({}) || !store_.isStaged(name)) {
    return Result<std::string>::failure("No file of that name was staged here");
  }
  return name;
}

}  // namespace kadrel
