#include "platform/curl/CurlObjectStore.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <utility>

#include "format/Text.h"
#include "format/Url.h"
#include "platform/curl/CurlGlobal.h"

namespace kadrel {

namespace {

// Answers kept whole (listings, errors, upload ids) are small; a larger one is not read.
constexpr std::size_t kMaxAnswerBytes = 8u << 20;
// What putFile reads from the file at a time.
constexpr std::size_t kFileChunkBytes = 1u << 20;

using Query = std::vector<std::pair<std::string, std::string>>;
using Sink = std::function<bool(std::string_view)>;

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return hexEncoded(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

// A key in a path: each folder name percent-encoded, the slashes between them kept, which is
// also the form the signature covers.
std::string encodedKey(std::string_view key) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto slash = key.find('/', start);
    out += percentEncode(key.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

// The signature covers the query in its canonical form, which libcurl does not make: names in
// order, each with "=", values percent-encoded. Sent in exactly that form, it matches.
std::string canonicalQuery(Query query) {
  std::sort(query.begin(), query.end());
  std::string out;
  for (const auto& [name, value] : query) {
    out += out.empty() ? '?' : '&';
    out += name + "=" + percentEncode(value);
  }
  return out;
}

std::string unquoted(std::string_view etag) {
  if (etag.size() >= 2 && etag.front() == '"' && etag.back() == '"') {
    etag = etag.substr(1, etag.size() - 2);
  }
  return std::string(etag);
}

bool isSuccess(long status) {
  return status >= 200 && status < 300;
}

struct Request {
  const char* method = "GET";
  // Relative to the bucket; empty for the bucket itself.
  std::string key;
  Query query;
  std::string_view body;
  std::vector<std::string> headers;
  // The body of a successful answer goes here when set, else into Answer::body.
  Sink sink;
};

struct Answer {
  long status = 0;
  std::string body;
  // As sent, quotes included: a part's ETag goes back into the completion as it came.
  std::string etag;
  std::int64_t contentLength = -1;
};

// What one transfer gathers while libcurl runs it.
struct Transfer {
  CURL* handle = nullptr;
  const Sink* sink = nullptr;
  std::string_view body;
  std::size_t bodyOffset = 0;
  Answer answer;
  bool sinkEnded = false;
  bool tooLarge = false;
};

std::size_t onData(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const std::size_t length = size * count;
  long status = 0;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.sink && isSuccess(status)) {
    if ((*transfer.sink)(std::string_view(data, length))) return length;
    transfer.sinkEnded = true;
    return 0;  // ends the transfer
  }
  if (transfer.answer.body.size() + length > kMaxAnswerBytes) {
    transfer.tooLarge = true;
    return 0;
  }
  transfer.answer.body.append(data, length);
  return length;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* target) {
  auto& transfer = *static_cast<Transfer*>(target);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  constexpr std::string_view kEtag = "etag:";
  if (line.size() > kEtag.size() && asciiLowerCased(line.substr(0, kEtag.size())) == kEtag) {
    std::string_view value = line.substr(kEtag.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    transfer.answer.etag =
        first == std::string_view::npos ? "" : std::string(value.substr(first, last - first + 1));
  }
  return length;
}

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* source) {
  auto& transfer = *static_cast<Transfer*>(source);
  const std::size_t length = std::min(size * count, transfer.body.size() - transfer.bodyOffset);
  std::memcpy(buffer, transfer.body.data() + transfer.bodyOffset, length);
  transfer.bodyOffset += length;
  return length;
}

// A body in memory can be sent again from any point (a connection the store closed while
// libcurl reused it); the store takes a repeated PUT as the same object.
int seekBody(void* source, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<Transfer*>(source);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > transfer.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  transfer.bodyOffset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

std::string xmlChild(const pugi::xml_node& node, const char* name) {
  return node.child(name).text().as_string();
}

}  // namespace

// The address, the keys and the pool of easy handles; shared by the store and its writers.
class CurlObjectStore::Client {
 public:
  Client(ObjectStoreAddress address, ObjectStoreCredentials credentials, Limits limits)
      : address_(std::move(address)),
        credentials_(std::move(credentials)),
        limits_(limits),
        signing_("aws:amz:" + address_.region + ":s3") {
    initialiseCurlOnce();
  }
  ~Client() {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Limits& limits() const { return limits_; }
  const ObjectStoreAddress& address() const { return address_; }

  // The key within the bucket: the address's prefix, a slash, key.
  std::string bucketKey(std::string_view key) const {
    return address_.prefix.empty() ? std::string(key) : address_.prefix + "/" + std::string(key);
  }
  // key relative to the prefix again; nothing for a key that is not under it, which a store
  // answering a listing by the prefix should not send.
  std::optional<std::string> relativeKey(const std::string& key) const {
    if (address_.prefix.empty()) return key;
    const std::string under = address_.prefix + "/";
    if (!key.starts_with(under)) return std::nullopt;
    return key.substr(under.size());
  }

  // "PUT of s3://bucket/prefix/key", for messages.
  std::string describe(const Request& request) const {
    return std::string(request.method) + " of s3://" + address_.bucket +
           (request.key.empty() ? "" : "/" + request.key);
  }

  // The answer of the store, of any status; a failure when no answer came.
  Result<Answer> perform(const Request& request) {
    CURL* handle = take();
    if (!handle) return Status::failure("The object store client could not start");
    Transfer transfer;
    transfer.handle = handle;
    transfer.sink = request.sink ? &request.sink : nullptr;
    transfer.body = request.body;
    char error[CURL_ERROR_SIZE] = {};
    curl_slist* headers = prepare(handle, request, transfer, error);
    const CURLcode code = curl_easy_perform(handle);
    curl_slist_free_all(headers);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.answer.status);
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.answer.contentLength = length;
    give(handle);
    if (transfer.sinkEnded) return std::move(transfer.answer);
    if (transfer.tooLarge) {
      return Status::failure("The object store's answer to " + describe(request) + " is over " +
                             std::to_string(kMaxAnswerBytes) + " bytes");
    }
    if (code != CURLE_OK) {
      return Status::failure("The object store at " + address_.endpoint +
                             " could not be reached for " + describe(request) + ": " +
                             (error[0] ? error : curl_easy_strerror(code)));
    }
    return std::move(transfer.answer);
  }

  // The failure an answer of another status than success stands for.
  Status refusal(const Request& request, const Answer& answer) const {
    pugi::xml_document document;
    const bool parsed = document.load_buffer(answer.body.data(), answer.body.size());
    const std::string code = parsed ? xmlChild(document.child("Error"), "Code") : "";
    std::string message = "The object store answered " + std::to_string(answer.status) +
                          (code.empty() ? "" : " " + code) + " to " + describe(request);
    if (answer.status == 403) {
      message += "; check the credentials (AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY)";
    }
    return Status::failure(message);
  }

  // The answer when its status is a success, else the failure.
  Result<Answer> performExpectingSuccess(const Request& request) {
    Result<Answer> answer = perform(request);
    if (answer && !isSuccess(answer->status)) return refusal(request, *answer);
    return answer;
  }

 private:
  curl_slist* prepare(CURL* handle, const Request& request, Transfer& transfer, char* error) {
    curl_easy_reset(handle);
    const std::string url = address_.endpoint + "/" + address_.bucket +
                            (request.key.empty() ? "" : "/" + encodedKey(request.key)) +
                            canonicalQuery(request.query);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, limits_.connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits_.stallSeconds);
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, signing_.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, credentials_.accessKey.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, credentials_.secretKey.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    const std::string_view method = request.method;
    if (method == "PUT" || method == "POST") {
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, readBody);
      curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
      curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, seekBody);
      curl_easy_setopt(handle, CURLOPT_SEEKDATA, &transfer);
      const auto size = static_cast<curl_off_t>(request.body.size());
      if (method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, size);
      } else {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, size);
      }
    } else if (method == "HEAD") {
      curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "DELETE") {
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
    }
    // libcurl signs the payload's hash that this header gives; the store checks the body by it.
    curl_slist* headers =
        curl_slist_append(nullptr, ("x-amz-content-sha256: " + sha256Hex(request.body)).c_str());
    // libcurl would sign an emptied header that it then leaves out, so "Expect: 100-continue"
    // stays: a store that refuses a part says so before its 8 MiB go out.
    if (method == "POST") headers = curl_slist_append(headers, "Content-Type: application/xml");
    for (const std::string& header : request.headers) {
      headers = curl_slist_append(headers, header.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    return headers;
  }

  CURL* take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void give(CURL* handle) {
    const std::lock_guard lock(mutex_);
    idle_.push_back(handle);
  }

  const ObjectStoreAddress address_;
  const ObjectStoreCredentials credentials_;
  const Limits limits_;
  const std::string signing_;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

namespace {

// An object written in parts: nothing goes up until a part is full, a multipart upload begins
// with the first full part, and an object that never filled one goes up as one PUT.
class MultipartWriter final : public ObjectWriter {
 public:
  MultipartWriter(CurlObjectStore::Client& client, std::string key)
      : client_(client), key_(std::move(key)) {}
  ~MultipartWriter() override {
    if (uploadId_.empty() || finished_) return;
    // Parts of an upload never completed would hold storage until the bucket's rules end them.
    client_.perform({"DELETE", key_, {{"uploadId", uploadId_}}, {}, {}, {}})
        .status()
        .ignoreFailure();
  }
  MultipartWriter(const MultipartWriter&) = delete;
  MultipartWriter& operator=(const MultipartWriter&) = delete;

  Status append(std::string_view bytes) override {
    if (Status usable = checkUsable(); !usable) return usable;
    while (!bytes.empty()) {
      // A full part waits for one more byte, so an object of exactly one part is one PUT.
      if (buffer_.size() == CurlObjectStore::kPartBytes) {
        if (Status sent = sendPart(); !sent) return fail(sent);
      }
      const std::size_t room = CurlObjectStore::kPartBytes - buffer_.size();
      const std::string_view piece = bytes.substr(0, room);
      buffer_.append(piece);
      bytes.remove_prefix(piece.size());
    }
    return {};
  }

  Status finish() override {
    if (Status usable = checkUsable(); !usable) return usable;
    finished_ = true;
    if (uploadId_.empty()) {
      Result<Answer> put = client_.performExpectingSuccess({"PUT", key_, {}, buffer_, {}, {}});
      return fail(put.status());
    }
    if (!buffer_.empty()) {
      if (Status sent = sendPart(); !sent) return fail(sent);
    }
    return fail(complete());
  }

 private:
  Status checkUsable() const {
    if (!failure_.ok()) return failure_;
    if (finished_) return Status::failure("The object " + key_ + " is already finished");
    return {};
  }

  // Keeps a failure: a writer that lost a part cannot make a whole object any more.
  Status fail(Status status) {
    if (!status.ok()) failure_ = status;
    return status;
  }

  Status sendPart() {
    if (uploadId_.empty()) {
      if (Status begun = begin(); !begun) return begun;
    }
    const std::string number = std::to_string(etags_.size() + 1);
    Result<Answer> part = client_.performExpectingSuccess(
        {"PUT", key_, {{"partNumber", number}, {"uploadId", uploadId_}}, buffer_, {}, {}});
    if (!part) return part.status();
    if (part->etag.empty()) {
      return Status::failure("The object store sent no ETag for part " + number + " of " + key_);
    }
    etags_.push_back(part->etag);
    buffer_.clear();
    return {};
  }

  Status begin() {
    const Request request{"POST", key_, {{"uploads", ""}}, {}, {}, {}};
    Result<Answer> answer = client_.performExpectingSuccess(request);
    if (!answer) return answer.status();
    pugi::xml_document document;
    document.load_buffer(answer->body.data(), answer->body.size());
    uploadId_ = xmlChild(document.child("InitiateMultipartUploadResult"), "UploadId");
    if (uploadId_.empty()) {
      return Status::failure("The object store began no upload for " + client_.describe(request));
    }
    return {};
  }

  Status complete() {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("CompleteMultipartUpload");
    for (std::size_t i = 0; i < etags_.size(); ++i) {
      pugi::xml_node part = root.append_child("Part");
      part.append_child("PartNumber").text().set(std::to_string(i + 1).c_str());
      part.append_child("ETag").text().set(etags_[i].c_str());
    }
    std::ostringstream xml;
    document.save(xml, "", pugi::format_raw);
    const std::string body = xml.str();
    const Request request{"POST", key_, {{"uploadId", uploadId_}}, body, {}, {}};
    Result<Answer> answer = client_.performExpectingSuccess(request);
    if (!answer) return answer.status();
    // The store may fail a completion after it began to answer with success.
    pugi::xml_document result;
    if (result.load_buffer(answer->body.data(), answer->body.size()) && result.child("Error")) {
      return client_.refusal(request, *answer);
    }
    return {};
  }

  CurlObjectStore::Client& client_;
  const std::string key_;
  std::string buffer_;
  std::string uploadId_;
  std::vector<std::string> etags_;
  Status failure_;
  bool finished_ = false;
};

Status checkKey(std::string_view key) {
  if (key.empty()) return Status::failure("An object needs a key");
  return {};
}

}  // namespace

CurlObjectStore::CurlObjectStore(ObjectStoreAddress address, ObjectStoreCredentials credentials,
                                 Limits limits)
    : client_(std::make_unique<Client>(std::move(address), std::move(credentials), limits)) {}

CurlObjectStore::~CurlObjectStore() = default;

Status CurlObjectStore::put(std::string_view key, std::string_view bytes) {
  if (Status valid = checkKey(key); !valid) return valid;
  return client_->performExpectingSuccess({"PUT", client_->bucketKey(key), {}, bytes, {}, {}})
      .status();
}

Status CurlObjectStore::putFile(std::string_view key, const std::filesystem::path& file) {
  Result<std::unique_ptr<ObjectWriter>> writer = create(key);
  if (!writer) return writer.status();
  std::ifstream input(file, std::ios::binary);
  if (!input) return Status::failure("The file " + file.string() + " cannot be read");
  std::string chunk(kFileChunkBytes, '\0');
  while (input) {
    input.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    if (input.bad()) return Status::failure("The file " + file.string() + " cannot be read");
    if (Status appended = (*writer)->append(std::string_view(chunk).substr(0, input.gcount()));
        !appended) {
      return appended;
    }
  }
  return (*writer)->finish();
}

Result<std::unique_ptr<ObjectWriter>> CurlObjectStore::create(std::string_view key) {
  if (Status valid = checkKey(key); !valid) return valid;
  return std::unique_ptr<ObjectWriter>(
      std::make_unique<MultipartWriter>(*client_, client_->bucketKey(key)));
}

Status CurlObjectStore::read(std::string_view key, std::uint64_t offset, std::uint64_t length,
                             std::function<bool(std::string_view)> sink) {
  if (Status valid = checkKey(key); !valid) return valid;
  Request request{"GET", client_->bucketKey(key), {}, {}, {}, std::move(sink)};
  const bool ranged = offset > 0 || length > 0;
  if (ranged) {
    request.headers.push_back("Range: bytes=" + std::to_string(offset) + "-" +
                              (length > 0 ? std::to_string(offset + length - 1) : ""));
  }
  Result<Answer> answer = client_->performExpectingSuccess(request);
  if (!answer) return answer.status();
  // A store that ignores the range would hand the sink bytes from the wrong place.
  if (ranged && answer->status != 206) {
    return Status::failure("The object store sent the whole object for a range of " +
                           client_->describe(request));
  }
  return {};
}

Result<std::optional<ObjectInfo>> CurlObjectStore::head(std::string_view key) {
  if (Status valid = checkKey(key); !valid) return valid;
  const Request request{"HEAD", client_->bucketKey(key), {}, {}, {}, {}};
  Result<Answer> answer = client_->perform(request);
  if (!answer) return answer.status();
  if (answer->status == 404) return std::optional<ObjectInfo>();
  if (!isSuccess(answer->status)) return client_->refusal(request, *answer);
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(answer->contentLength, 0));
  return std::optional<ObjectInfo>(ObjectInfo{std::string(key), size, unquoted(answer->etag)});
}

Result<std::vector<ObjectInfo>> CurlObjectStore::list(std::string_view keyPrefix) {
  std::vector<ObjectInfo> objects;
  std::string continuation;
  while (true) {
    Request request{"GET",
                    "",
                    {{"list-type", "2"},
                     {"max-keys", std::to_string(client_->limits().keysPerPage)},
                     {"prefix", client_->bucketKey(keyPrefix)}},
                    {},
                    {},
                    {}};
    if (!continuation.empty()) request.query.emplace_back("continuation-token", continuation);
    Result<Answer> answer = client_->performExpectingSuccess(request);
    if (!answer) return answer.status();
    pugi::xml_document document;
    const pugi::xml_node page = document.load_buffer(answer->body.data(), answer->body.size())
                                    ? document.child("ListBucketResult")
                                    : pugi::xml_node();
    if (!page) {
      return Status::failure("The object store's listing of " + client_->address().display() +
                             " cannot be read");
    }
    for (const pugi::xml_node object : page.children("Contents")) {
      std::optional<std::string> key = client_->relativeKey(xmlChild(object, "Key"));
      if (!key) continue;
      objects.push_back({std::move(*key), object.child("Size").text().as_ullong(),
                         unquoted(xmlChild(object, "ETag"))});
    }
    if (xmlChild(page, "IsTruncated") != "true") return objects;
    std::string next = xmlChild(page, "NextContinuationToken");
    // A store that names no next page, or the page it just gave, would be asked for ever.
    if (next.empty() || next == continuation) {
      return Status::failure("The object store's listing of " + client_->address().display() +
                             " ends a page without saying where the next begins");
    }
    continuation = std::move(next);
  }
}

Status CurlObjectStore::remove(std::string_view key) {
  if (Status valid = checkKey(key); !valid) return valid;
  const Request request{"DELETE", client_->bucketKey(key), {}, {}, {}, {}};
  Result<Answer> answer = client_->perform(request);
  if (!answer) return answer.status();
  if (answer->status == 404 || isSuccess(answer->status)) return {};
  return client_->refusal(request, *answer);
}

}  // namespace kadrel
