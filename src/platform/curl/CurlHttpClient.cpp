#include "platform/curl/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/curl/CurlGlobal.h"

namespace kadrel {

namespace {

struct ResponseBody {
  std::string bytes;
  std::uint64_t maxBytes = 0;
  bool tooLarge = false;
};

// libcurl calls this once per received piece. A piece that would pass the limit is refused whole:
// with maxBytes 10 and 8 bytes held, 2 more fit, but 3 more set tooLarge and the 8 stay as they
// are.
std::size_t appendToBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<ResponseBody*>(target);
  const std::size_t length = size * count;
  if (body.bytes.size() + length > body.maxBytes) {
    body.tooLarge = true;
    return 0;  // makes libcurl end the transfer
  }
  body.bytes.append(data, length);
  return length;
}

// A request body handed to libcurl piece by piece. Once a byte of it has been read it cannot be
// rewound, so that libcurl never sends a body twice: a connection that drops after the body
// went out is a transport failure (CURLE_SEND_FAIL_REWIND), not a silent resend that the server
// would take as a second copy. A rewind before the first byte sends nothing again.
struct RequestBody {
  const std::string* bytes = nullptr;
  std::size_t offset = 0;
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* source) {
  auto& body = *static_cast<RequestBody*>(source);
  const std::size_t length = std::min(size * count, body.bytes->size() - body.offset);
  std::memcpy(buffer, body.bytes->data() + body.offset, length);
  body.offset += length;
  return length;
}

int rewindOnlyUnread(void* source, curl_off_t offset, int origin) {
  const auto& body = *static_cast<RequestBody*>(source);
  const bool unread = body.offset == 0 && offset == 0 && origin == SEEK_SET;
  return unread ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
}

// A nonzero result makes libcurl abort the transfer. It asks about once a second even when no data
// moves, so a stalled request notices the stop too.
int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

}  // namespace

// The cookies of every lane, behind libcurl's share interface; libcurl takes its locks from
// whichever lane's thread is using it.
class CurlHttpClient::CookieStore {
 public:
  CookieStore() : handle_(curl_share_init()) {
    if (!handle_) return;
    curl_share_setopt(handle_, CURLSHOPT_LOCKFUNC, lock);
    curl_share_setopt(handle_, CURLSHOPT_UNLOCKFUNC, unlock);
    curl_share_setopt(handle_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(handle_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  ~CookieStore() {
    if (handle_) curl_share_cleanup(handle_);
  }
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Nothing when libcurl could not make one: each lane then keeps cookies of its own.
  CURLSH* handle() const { return handle_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* store) {
    static_cast<CookieStore*>(store)->mutexes_[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* store) {
    static_cast<CookieStore*>(store)->mutexes_[data].unlock();
  }

  CURLSH* handle_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// The easy handle and its fixed options. Only its lane's worker thread touches it.
class CurlHttpClient::Connection {
 public:
  Connection(Limits limits, std::atomic<bool>& stopping, CURLSH* cookies)
      : handle_(curl_easy_init()) {
    if (!handle_) return;
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    // A server that trickles a byte now and then passes the low-speed test for ever.
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT, limits.totalSeconds);
    // Cookies stay with this client: a server may use one to tell its uploads apart.
    curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "");
    if (cookies) curl_easy_setopt(handle_, CURLOPT_SHARE, cookies);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_);
    // An upload's piece (100000 bytes) goes out in one read and one send, not in 64 KiB halves.
    curl_easy_setopt(handle_, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, appendToBody);
    curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, &stopping);
  }
  ~Connection() {
    if (handle_) curl_easy_cleanup(handle_);
    if (headers_) curl_slist_free_all(headers_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  HttpAnswer perform(const HttpRequest& request) {
    if (!handle_) return HttpAnswer::failure(CURLE_FAILED_INIT, "The HTTP client could not start");
    std::string body;
    if (request.method == HttpRequest::Method::Post) {
      Result<std::string> made = request.body ? request.body() : Result<std::string>(std::string());
      if (!made) return HttpAnswer::failure(kBodyUnavailable, made.error());
      body = std::move(*made);
    }
    const std::string address = request.address();
    curl_easy_setopt(handle_, CURLOPT_URL, address.c_str());
    setHeaders(request);
    RequestBody source{&body, 0};
    if (request.method == HttpRequest::Method::Post) {
      curl_easy_setopt(handle_, CURLOPT_POST, 1L);
      curl_easy_setopt(handle_, CURLOPT_READFUNCTION, readBody);
      curl_easy_setopt(handle_, CURLOPT_READDATA, &source);
      curl_easy_setopt(handle_, CURLOPT_SEEKFUNCTION, rewindOnlyUnread);
      curl_easy_setopt(handle_, CURLOPT_SEEKDATA, &source);
      curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    } else {
      curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    }
    ResponseBody response{{}, request.maxResponseBytes, false};
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &response);
    error_[0] = '\0';
    const CURLcode code = curl_easy_perform(handle_);
    if (response.tooLarge) {
      return HttpAnswer::failure(kResponseTooLarge, "The answer of " + request.url + " is over " +
                                                        std::to_string(request.maxResponseBytes) +
                                                        " bytes");
    }
    if (code != CURLE_OK) return HttpAnswer::failure(code, reasonOf(code, request.url));
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return HttpAnswer::response(status, std::move(response.bytes));
  }

 private:
  // libcurl does not copy the list, so it stays in headers_ until the next request replaces it.
  void setHeaders(const HttpRequest& request) {
    if (headers_) curl_slist_free_all(headers_);
    // No "Expect: 100-continue": it costs a round trip (or a wait) before every larger body.
    headers_ = curl_slist_append(nullptr, "Expect:");
    if (!request.contentType.empty()) {
      headers_ = curl_slist_append(headers_, ("Content-Type: " + request.contentType).c_str());
    }
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  }

  std::string reasonOf(CURLcode code, const std::string& url) const {
    if (code == CURLE_SEND_FAIL_REWIND) {
      return "The connection to " + url +
             " dropped after the request went out; it is not sent twice";
    }
    const std::string detail = error_[0] ? error_ : curl_easy_strerror(code);
    return "The request to " + url + " failed: " + detail;
  }

  CURL* handle_;
  curl_slist* headers_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

struct CurlHttpClient::Lane {
  Lane(Limits limits, std::atomic<bool>& stopping, CURLSH* cookies)
      : connection(limits, stopping, cookies) {}

  Connection connection;
  // Requests sent to this lane whose done has not run yet. Loop thread only.
  std::size_t inFlight = 0;
  // Declared last: joined before the connection it uses goes.
  Worker worker;
};

CurlHttpClient::CurlHttpClient(EventLoop& loop, Limits limits)
    : loop_(loop), limits_(limits), stopping_(std::make_shared<std::atomic<bool>>(false)) {
  initialiseCurlOnce();
  cookies_ = std::make_unique<CookieStore>();
}

// Raising the flag comes before the members go: worker_ is then joined while connection_ still
// exists.
CurlHttpClient::~CurlHttpClient() {
  stopping_->store(true);
}

CurlHttpClient::Lane& CurlHttpClient::laneForNextRequest() {
  for (const auto& lane : lanes_) {
    if (lane->inFlight == 0) return *lane;
  }
  if (lanes_.size() < std::max<std::size_t>(limits_.lanes, 1)) {
    lanes_.push_back(std::make_unique<Lane>(limits_, *stopping_, cookies_->handle()));
    return *lanes_.back();
  }
  return **std::min_element(lanes_.begin(), lanes_.end(),
                            [](const auto& a, const auto& b) { return a->inFlight < b->inFlight; });
}

void CurlHttpClient::send(HttpRequest request, Done done) {
  Lane& lane = laneForNextRequest();
  ++lane.inFlight;
  lane.worker.run([&lane, stopping = stopping_, work = std::make_shared<BackgroundWork>(loop_),
                   request = std::move(request), done = std::move(done)]() mutable {
    if (stopping->load()) return;
    HttpAnswer answer = lane.connection.perform(request);
    if (stopping->load()) return;
    work->finish([&lane, stopping, done = std::move(done), answer = std::move(answer)]() mutable {
      // On the loop, where the client is destroyed: a client that is gone took its lanes along.
      if (stopping->load()) return;
      --lane.inFlight;
      done(std::move(answer));
    });
  });
}

}  // namespace kadrel
