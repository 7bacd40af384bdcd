#include "S3VideoStore.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/OutputFile.h"

namespace kadrel {

namespace {

constexpr const char* kStaging = "staging/";
constexpr const char* kVideos = "videos/";
// A record is a few hundred bytes; nothing larger is read as one.
constexpr std::uint64_t kMostRecordBytes = 1 << 20;

// Runs work(0) … work(count - 1) at once, each on a thread of its own, and returns when all
// have: the store answers many small requests together far sooner than one after the other.
void atOnce(std::size_t count, const std::function<void(std::size_t)>& work) {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) threads.emplace_back(work, i);
  if (count > 0) work(0);
  for (std::thread& thread : threads) thread.join();
}

std::string piecesOf(const std::string& upload) {
  return kStaging + upload + "/";
}

std::string pieceKey(const std::string& upload, std::uint64_t offset) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%020llu", static_cast<unsigned long long>(offset));
  return piecesOf(upload) + digits;
}

// The offset a piece's key ends with, or nothing for a key of another form.
std::optional<std::uint64_t> offsetOf(const std::string& key) {
  const std::size_t slash = key.rfind('/');
  const std::string digits = key.substr(slash + 1);
  if (digits.size() != 20 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  return std::stoull(digits);
}

// A piece as one object, which exists once finished: a piece cut off leaves nothing.
class ObjectPieceWriter : public VideoStore::PieceWriter {
 public:
  explicit ObjectPieceWriter(std::unique_ptr<ObjectWriter> writer) : writer_(std::move(writer)) {}
  Status write(std::string_view bytes) override { return writer_->append(bytes); }
  Result<bool> finish() override {
    if (Status finished = writer_->finish(); !finished) {
      return Result<bool>::failure(finished.error());
    }
    return true;
  }

 private:
  std::unique_ptr<ObjectWriter> writer_;
};

}  // namespace

S3VideoStore::S3VideoStore(std::unique_ptr<ObjectStore> objects, std::filesystem::path cacheFolder)
    : objects_(std::move(objects)), cache_(std::move(cacheFolder)) {}

Result<std::unique_ptr<VideoStore::PieceWriter>> S3VideoStore::writePiece(const std::string& upload,
                                                                          std::uint64_t offset) {
  using Opened = Result<std::unique_ptr<PieceWriter>>;
  Result<std::unique_ptr<ObjectWriter>> writer = objects_->create(pieceKey(upload, offset));
  if (!writer) return Opened::failure("The piece cannot be stored: " + writer.error());
  return std::unique_ptr<PieceWriter>(std::make_unique<ObjectPieceWriter>(std::move(*writer)));
}

Status S3VideoStore::compose(const std::string& upload, std::uint64_t bytes,
                             const std::string& stagedName) {
  const auto listed = objects_->list(piecesOf(upload));
  if (!listed) return Status::failure("The upload cannot be staged: " + listed.error());
  std::map<std::uint64_t, ObjectInfo> pieces;
  for (const ObjectInfo& piece : *listed) {
    if (const auto offset = offsetOf(piece.key)) pieces[*offset] = piece;
  }
  // The pieces the record counts follow one another from 0; one sent by a node that ended
  // before it was counted lies past them, or was replaced by the same piece sent again.
  std::vector<Link> links;
  for (std::uint64_t done = 0; done < bytes;) {
    const auto piece = pieces.find(done);
    if (piece == pieces.end() || piece->second.size == 0) {
      return Status::failure("A piece of the upload is missing at byte " + std::to_string(done));
    }
    links.push_back({piece->second.key, std::min(piece->second.size, bytes - done)});
    done += links.back().bytes;
  }
  auto writer = objects_->create(kStaging + stagedName);
  if (!writer) return Status::failure("The upload cannot be staged: " + writer.error());
  Status composed;
  for (std::size_t first = 0; composed && first < links.size();) {
    const std::size_t count = fetchedTogether(links, first);
    composed =
        count == 1 ? stream(links[first], **writer) : fetchInOrder(links, first, count, **writer);
    first += count;
  }
  if (composed) composed = (*writer)->finish();
  if (!composed) return Status::failure("The upload cannot be staged: " + composed.error());
  std::vector<std::string> keys;
  for (const auto& [offset, piece] : pieces) keys.push_back(piece.key);
  removeAll(keys);
  return {};
}

std::size_t S3VideoStore::fetchedTogether(const std::vector<Link>& links, std::size_t first) {
  std::size_t count = 0;
  while (first + count < links.size() && count < kFetchedAtOnce &&
         links[first + count].bytes <= kMostFetchedBytes) {
    ++count;
  }
  return std::max<std::size_t>(count, 1);
}

Status S3VideoStore::stream(const Link& link, ObjectWriter& writer) {
  Status appended;
  Status read = objects_->read(link.key, 0, link.bytes, [&](std::string_view stretch) {
    appended = writer.append(stretch);
    return appended.ok();
  });
  return read ? appended : read;
}

Status S3VideoStore::fetchInOrder(const std::vector<Link>& links, std::size_t first,
                                  std::size_t count, ObjectWriter& writer) {
  std::vector<std::string> fetched(count);
  std::vector<Status> results(count);
  atOnce(count, [&](std::size_t i) {
    results[i] = objects_->read(links[first + i].key, 0, links[first + i].bytes,
                                [&](std::string_view stretch) {
                                  fetched[i].append(stretch);
                                  return true;
                                });
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (!results[i]) return results[i];
    if (Status appended = writer.append(fetched[i]); !appended) return appended;
  }
  return {};
}

void S3VideoStore::removeAll(const std::vector<std::string>& keys) {
  for (std::size_t first = 0; first < keys.size(); first += kFetchedAtOnce) {
    const std::size_t count = std::min(kFetchedAtOnce, keys.size() - first);
    // What cannot be removed now goes at a later sweep, once no record holds it.
    atOnce(count, [&](std::size_t i) { objects_->remove(keys[first + i]).ignoreFailure(); });
  }
}

void S3VideoStore::remove(const std::string& upload, const std::string& stagedName) {
  std::vector<std::string> keys;
  for (const ObjectInfo& piece : objects_->list(piecesOf(upload)).value_or({})) {
    keys.push_back(piece.key);
  }
  if (!stagedName.empty()) keys.push_back(kStaging + stagedName);
  removeAll(keys);
}

bool S3VideoStore::isStaged(const std::string& stagedName) const {
  const auto found = objects_->head(kStaging + stagedName);
  return found.ok() && found->has_value();
}

std::vector<VideoStore::Entry> S3VideoStore::entries() const {
  std::vector<Entry> found;
  const std::size_t start = std::string(kStaging).size();
  for (const ObjectInfo& object : objects_->list(kStaging).value_or({})) {
    const std::string name = object.key.substr(start);
    const std::size_t slash = name.find('/');
    const bool staged = slash == std::string::npos;
    const std::size_t end = staged ? name.find('_') : slash;
    found.push_back({name, name.substr(0, end == std::string::npos ? 0 : end), staged, object.size,
                     std::nullopt});
  }
  return found;
}

void S3VideoStore::removeEntry(const std::string& name) {
  objects_->remove(kStaging + name).ignoreFailure();  // tried again at the next sweep
}

Status S3VideoStore::copy(const std::string& from, const std::string& to, std::uint64_t bytes) {
  auto writer = objects_->create(to);
  if (!writer) return Status::failure(writer.error());
  Status appended;
  Status copied = bytes == 0 ? Status() : objects_->read(from, 0, 0, [&](std::string_view stretch) {
    appended = (*writer)->append(stretch);
    return appended.ok();
  });
  if (copied) copied = appended;
  if (copied) copied = (*writer)->finish();
  return copied;
}

Status S3VideoStore::publish(const std::string& stagedName, const std::string& fileName) {
  const auto staged = objects_->head(kStaging + stagedName);
  if (!staged) return Status::failure(staged.error());
  if (!staged->has_value()) return Status::failure("The staged upload is gone");
  if (Status copied = copy(kStaging + stagedName, kVideos + fileName, (*staged)->size); !copied) {
    return Status::failure("The staged upload cannot be moved to the videos: " + copied.error());
  }
  objects_->remove(kStaging + stagedName).ignoreFailure();  // the sweep removes it else
  return {};
}

Status S3VideoStore::putRecord(const std::string& id, const std::string& text) {
  return objects_->put(kVideos + id + ".xml", text);
}

Result<std::optional<std::string>> S3VideoStore::record(const std::string& id) {
  using Found = Result<std::optional<std::string>>;
  const std::string key = kVideos + id + ".xml";
  const auto info = objects_->head(key);
  if (!info) return Found::failure(info.error());
  if (!info->has_value() || (*info)->size > kMostRecordBytes) return std::optional<std::string>();
  std::string text;
  if (Status read = objects_->read(key, 0, 0,
                                   [&](std::string_view stretch) {
                                     text.append(stretch);
                                     return text.size() <= kMostRecordBytes;
                                   });
      !read) {
    return Found::failure(read.error());
  }
  return std::optional<std::string>(std::move(text));
}

void S3VideoStore::removeRecord(const std::string& id) {
  objects_->remove(kVideos + id + ".xml").ignoreFailure();
}

Result<std::optional<std::filesystem::path>> S3VideoStore::localVideo(const std::string& fileName) {
  using Found = Result<std::optional<std::filesystem::path>>;
  const std::filesystem::path copy = cache_ / fileName;
  std::error_code error;
  if (std::filesystem::is_regular_file(copy, error)) return std::optional(copy);
  const auto info = objects_->head(kVideos + fileName);
  if (!info) return Found::failure(info.error());
  if (!info->has_value()) return std::optional<std::filesystem::path>();
  // Fetched under a partial name: a node that ends amid it leaves no copy that looks whole.
  std::filesystem::create_directories(cache_, error);
  OutputFile out(copy);
  Status fetched = out.open();
  Status written;
  if (fetched && (*info)->size > 0) {
    fetched = objects_->read(kVideos + fileName, 0, 0, [&](std::string_view stretch) {
      written = out.write(stretch);
      return written.ok();
    });
  }
  if (fetched) fetched = written;
  if (fetched) fetched = out.commit();
  if (!fetched) return Found::failure("The video cannot be fetched: " + fetched.error());
  return std::optional(copy);
}

}  // namespace kadrel
