#include "Gateway.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>

#include "FolderVideoStore.h"
#include "S3VideoStore.h"
#include "format/RemotingPacket.h"
#include "format/Text.h"
#include "platform/Files.h"
#include "platform/Translation.h"
#include "platform/curl/CurlObjectStore.h"

namespace kadrel {

namespace {

constexpr const char* kUploadCookie = "kadrel_upload";
constexpr const char* kSessionCookie = "kadrel_session";
// Remoting calls are a few hundred bytes; nothing larger is read.
constexpr std::size_t kMaxCallBytes = RemotingPacket::kMaxBytes;
constexpr std::size_t kSendYouTubeArguments = 9;
constexpr int kPasswordWorkers = 2;
// Closing requests compose their uploads, which may take seconds for a large one.
constexpr int kClosingWorkers = 8;
// With a remote store, the requests that wait on it: pieces, pages, videos and publishing calls.
constexpr int kStoreWorkers = 32;
constexpr std::size_t kMostQueuedChecks = 64;
constexpr std::chrono::minutes kStagingSweep{10};

std::string videoId() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text;
}

bool isVideoId(const std::string& id) {
  static const std::regex pattern("[A-Za-z0-9_-]{11}");
  return std::regex_match(id, pattern);
}

// The name of a published file: an id and an extension.
bool isPublishedName(const std::string& name) {
  static const std::regex pattern("[A-Za-z0-9_-]{11}\\.[A-Za-z0-9]{1,8}");
  return std::regex_match(name, pattern);
}

// The extension of the video's record beside it: no published file takes it, none is served.
bool isRecordExtension(const std::string& extension) {
  return asciiLowerCased(extension) == "xml";
}

std::string extensionOf(const std::string& name) {
  static const std::regex pattern("[A-Za-z0-9]{1,8}");
  const std::string extension = Files::extensionOf(name);
  return std::regex_match(extension, pattern) && !isRecordExtension(extension) ? extension : "bin";
}

// The text with every byte that does not begin a well-formed UTF-8 character replaced by U+FFFD.
std::string validUtf8(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t length = utf8SequenceLength(text, i); length > 0) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : validUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr const char* kPageStyle =
    "<style>body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em}"
    "video{width:100%;height:auto;background:#000}.description{white-space:pre-wrap}</style>\n";

// A preview tag of the page; content is escaped already.
std::string openGraph(const std::string& property, const std::string& content) {
  return "<meta property=\"" + property + "\" content=\"" + content + "\">\n";
}

std::string twitterCard(const std::string& name, const std::string& content) {
  return "<meta name=\"" + name + "\" content=\"" + content + "\">\n";
}

ServerAnswer noSuchVideoPage() {
  ServerAnswer answer;
  answer.status = 404;
  answer.contentType = "text/html; charset=utf-8";
  answer.body =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>No such "
      "video</title>\n" +
      std::string(kPageStyle) +
      "</head>\n<body><h1>No such video</h1>\n<p>There is no video at this address; check the "
      "link you were given.</p></body></html>\n";
  return answer;
}

// "http://HOST/" as the client reached the gateway, escaped for the page, for the absolute
// addresses of link previews; empty when the Host header is not a plain host and port.
std::string publicBase(const ServerExchange& request, bool https) {
  static const std::regex plainHost(
      R"(([A-Za-z0-9-]+(\.[A-Za-z0-9-]+)*|\[[0-9A-Fa-f:.]+\])(:[0-9]{1,5})?)");
  const std::string host = request.header("Host");
  if (!std::regex_match(host, plainHost)) return {};
  return htmlEscaped(std::string(https ? "https" : "http") + "://" + host + "/");
}

// The player once the playable copy exists, else what is said about it.
std::string playerOf(const std::string& id, PlayableCopy::State state, bool poster) {
  switch (state) {
    case PlayableCopy::State::Ready:
      return "<video id=\"player\" controls playsinline preload=\"metadata\"" +
             (poster ? " poster=\"playable/" + id + ".png\"" : std::string()) +
             "><source src=\"playable/" + id + ".mp4\" type=\"video/mp4\"></video>\n";
    case PlayableCopy::State::Making:
      return "<p id=\"copy\">A copy that plays in the browser is being made; reload this page in "
             "a minute. Meanwhile the video can be downloaded.</p>\n";
    case PlayableCopy::State::Failed:
      break;
  }
  return "<p id=\"copy\">This video cannot be played in the browser; download it to watch "
         "it.</p>\n";
}

void refuse(ServerExchange& request, int status, const std::string& message) {
  request.answer(ServerAnswer::text(status, message));
}

AmfValue status(const std::string& code, const std::string& description) {
  return AmfValue::object({{"level", AmfValue::string("error")},
                           {"code", AmfValue::string(code)},
                           {"description", AmfValue::string(description)}});
}

std::optional<std::uint64_t> declaredLength(const ServerExchange& request) {
  const std::string text = request.header("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return length;
}

std::string cookieHeader(const std::string& name, const std::string& value, bool https) {
  return name + "=" + value + "; Path=/upload/; HttpOnly; SameSite=Strict" +
         (https ? "; Secure" : "");
}

// One range of bytes=FIRST-LAST, FIRST- or -SUFFIX; nothing for any other form.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
enum class RangeKind { None, Satisfiable, Unsatisfiable };

RangeKind parseRange(const std::string& header, std::uint64_t size, ByteRange& range) {
  static const std::regex pattern("bytes=([0-9]{0,19})-([0-9]{0,19})");
  std::smatch match;
  if (!std::regex_match(header, match, pattern)) return RangeKind::None;
  const std::string first = match[1].str();
  const std::string last = match[2].str();
  if (first.empty() && last.empty()) return RangeKind::None;
  if (first.empty()) {
    const std::uint64_t suffix = std::stoull(last);
    if (suffix == 0 || size == 0) return RangeKind::Unsatisfiable;
    range = {size - std::min(suffix, size), size - 1};
    return RangeKind::Satisfiable;
  }
  range.first = std::stoull(first);
  range.last = last.empty() ? UINT64_MAX : std::stoull(last);
  if (range.last < range.first) return RangeKind::None;
  if (range.first >= size) return RangeKind::Unsatisfiable;
  range.last = std::min(range.last, size - 1);
  return RangeKind::Satisfiable;
}

}  // namespace

// The calls of one remoting request, answered in order; at most one of them checks a password.
struct Gateway::Calls {
  std::shared_ptr<ServerExchange> exchange;
  RemotingPacket call;
  RemotingPacket answer;
  std::size_t next = 0;
  bool passwordChecked = false;
  std::string session;
  std::string newSession;
};

namespace {

Result<std::unique_ptr<VideoStore>> videoStoreOf(const Gateway::Options& options) {
  using Opened = Result<std::unique_ptr<VideoStore>>;
  if (options.store.empty()) {
    return std::unique_ptr<VideoStore>(std::make_unique<FolderVideoStore>(options.dataFolder));
  }
  Result<ObjectStoreAddress> address = ObjectStoreAddress::parse(options.store);
  if (!address) return Opened::failure("--store: " + address.error());
  Result<ObjectStoreCredentials> credentials = ObjectStoreCredentials::fromEnvironment();
  if (!credentials) return Opened::failure(credentials.error());
  return std::unique_ptr<VideoStore>(std::make_unique<S3VideoStore>(
      std::make_unique<CurlObjectStore>(std::move(*address), std::move(*credentials)),
      options.dataFolder / "cache"));
}

}  // namespace

Result<std::unique_ptr<Gateway>> Gateway::open(Options options) {
  auto store = videoStoreOf(options);
  if (!store) return Result<std::unique_ptr<Gateway>>::failure(store.error());
  auto records = GatewayRecords::open(options.database, options.dataFolder);
  if (!records) return Result<std::unique_ptr<Gateway>>::failure(records.error());
  return std::unique_ptr<Gateway>(
      new Gateway(std::move(options), std::move(*records), std::move(*store)));
}

Gateway::Gateway(Options options, std::unique_ptr<GatewayRecords> records,
                 std::unique_ptr<VideoStore> store)
    : options_(std::move(options)),
      records_(std::move(records)),
      accounts_(*records_),
      sessions_(*records_),
      store_(std::move(store)),
      staging_(*store_, *records_,
               [this] {
                 GatewayStaging::Limits limits = options_.staging;
                 limits.uploadBytes = options_.maxUploadBytes;
                 return limits;
               }()),
      passwords_(accounts_, *records_, timer_, kPasswordWorkers, kMostQueuedChecks),
      copies_(options_.dataFolder / "playable", options_.log),
      storeWaits_(kStoreWorkers),
      closings_(kClosingWorkers) {
  if (sodium_init() < 0) std::fputs("libsodium could not start\n", stderr);
  HttpServer::Options server;
  server.limits = options_.connections;
  server.limits.idleSeconds = static_cast<unsigned>(options_.keepAliveSeconds);
  server.certificate = options_.certificate;
  server.key = options_.key;
  server.handler = [this](const std::shared_ptr<ServerExchange>& exchange) {
    return route(exchange);
  };
  server.answered = [this](const ServerExchange& exchange) { logLine(exchange); };
  server.log = [this](const std::string& line) {
    if (options_.log) options_.log(fillIn(tr("refused: {1}"), {line}));
  };
  server_ = std::make_unique<HttpServer>(std::move(server));
  timer_.after(kStagingSweep, [this] { sweepStaging(); });
}

Gateway::~Gateway() {
  stop();
}

void Gateway::whereTheStoreAllows(std::function<void()> work) {
  if (store_->isRemote()) {
    storeWaits_.run(std::move(work));
  } else {
    work();
  }
}

void Gateway::sweepStaging() {
  if (stopRequested_) return;
  staging_.removeAbandoned();
  timer_.after(kStagingSweep, [this] { sweepStaging(); });
}

Result<int> Gateway::bind(const std::string& host, int port) {
  const Result<int> bound = server_->listen(host, port);
  if (!bound) return bound;
  if (Status started = server_->start(); !started) return started;
  return bound;
}

void Gateway::serve() {
  std::unique_lock lock(serving_);
  stopped_.wait(lock, [this] { return stopRequested_.load(); });
}

void Gateway::stop() {
  {
    std::lock_guard lock(serving_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
  // Throttled logins are answered now rather than held past the end.
  timer_.stop();
  server_->stop();
}

void Gateway::logLine(const ServerExchange& request) const {
  if (!options_.log) return;
  std::string query;
  for (const auto& [name, value] : request.query()) {
    query += (query.empty() ? "?" : "&") + name + "=" + value;
  }
  std::string line = request.client() + " " + request.method() + " " + request.path() + query +
                     " " + std::to_string(request.status());
  if (const std::string reason = request.reason(); !reason.empty()) line += " " + reason;
  if (const std::string length = request.header("Content-Length"); !length.empty()) {
    line += " " + fillIn(tr("({1} bytes)"), {length});
  }
  // A name from a client may hold line breaks: one request stays one line.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = '?';
  }
  options_.log(line);
}

std::string Gateway::sessionOf(const ServerExchange& request) const {
  const std::string session = request.cookie(kSessionCookie);
  return sessions_.accountOf(session) ? session : std::string();
}

Reception Gateway::route(const std::shared_ptr<ServerExchange>& exchange) {
  static const std::regex videoPath(R"(/videos/([A-Za-z0-9_-]{11})\.([A-Za-z0-9]{1,8}))");
  static const std::regex copyPath(R"(/playable/([A-Za-z0-9_-]{11})\.(mp4|png))");
  const std::string& path = exchange->path();
  const bool post = exchange->method() == "POST";
  const bool get = exchange->method() == "GET" || exchange->method() == "HEAD";
  if (path == "/upload/sendVideo.php" && post) return receivePieces(exchange);
  if (path == "/upload/gateway.php" && post) return remoting(exchange);
  // Pages and videos may wait on a remote store: they are answered once the request is in.
  if (path == "/watch" && get) {
    return {nullptr, [this, exchange] {
              whereTheStoreAllows([this, exchange] { exchange->answer(watchPage(*exchange)); });
            }};
  }
  std::smatch match;
  const bool video = std::regex_match(path, match, videoPath);
  const bool copy = !video && std::regex_match(path, match, copyPath);
  if (video && isRecordExtension(match[2].str())) {
    // A video's record names its uploader: it is the gateway's own.
    refuse(*exchange, 404, "Not found");
  } else if (video && get) {
    return {nullptr, [this, exchange, name = match[1].str() + "." + match[2].str()] {
              whereTheStoreAllows(
                  [this, exchange, name] { exchange->answer(videoAnswer(*exchange, name)); });
            }};
  } else if (copy && get) {
    const bool poster = match[2] == "png";
    exchange->answer(fileAnswer(*exchange,
                                poster ? copies_.posterOf(match[1]) : copies_.videoOf(match[1]),
                                poster ? "image/png" : "video/mp4"));
  } else if (path == "/upload/sendVideo.php" || path == "/upload/gateway.php" || path == "/watch" ||
             video || copy) {
    refuse(*exchange, 405, "Not answered for " + exchange->method());
  } else {
    refuse(*exchange, 404, "Not found");
  }
  return {};
}

Reception Gateway::receivePieces(const std::shared_ptr<ServerExchange>& exchange) {
  ServerExchange& request = *exchange;
  const std::string name = request.queryValue("name");
  const std::string newFile = request.queryValue("newfile");
  if (const std::string problem = staging_.nameProblem(name); !problem.empty()) {
    refuse(request, 400, problem);
    return {};
  }
  if (newFile != "1" && newFile != "0") {
    refuse(request, 400, "newfile is 1 or 0");
    return {};
  }
  const std::string tooLarge =
      "The upload is larger than " + std::to_string(options_.maxUploadBytes) + " bytes";
  const std::optional<std::uint64_t> length = declaredLength(request);
  if (length && *length > options_.maxUploadBytes) {
    refuse(request, 413, tooLarge);
    return {};
  }
  const std::string session = sessionOf(request);
  Result<GatewayRecords::Upload> upload = Result<GatewayRecords::Upload>::failure("");
  if (newFile == "1") {
    const std::optional<std::string> account = sessions_.accountOf(session);
    if (!account && options_.stagingNeedsLogin) {
      refuse(request, 403, "An upload begins only after a login (checkLogin)");
      return {};
    }
    upload = staging_.begin(name, session, account.value_or(""));
    if (!upload) {
      refuse(request, 503, upload.error());
      return {};
    }
  } else {
    upload = staging_.find(request.cookie(kUploadCookie), name, session);
    if (!upload) {
      refuse(request, 400, upload.error());
      return {};
    }
  }
  Result<std::shared_ptr<GatewayStaging::Piece>> piece = staging_.receive(*upload);
  if (!piece) {
    refuse(request, 503, piece.error());
    return {};
  }
  if (length) {
    if (Status room = staging_.roomFor(**piece, *length); !room) {
      staging_.drop(upload->id);
      refuse(request, 413, room.error());
      return {};
    }
  }
  auto received = std::make_shared<std::uint64_t>(0);
  const bool began = newFile == "1";
  return {[this, exchange, piece = *piece, received](std::string_view bytes) {
            *received += bytes.size();
            if (Status stored = staging_.append(*piece, bytes); !stored) {
              refuse(*exchange, 413, stored.error());
            }
          },
          [this, exchange, id = upload->id, piece = *piece, received, began] {
            ServerAnswer answer;
            if (began) {
              answer.headers.emplace_back(
                  "Set-Cookie", cookieHeader(kUploadCookie, id, !options_.certificate.empty()));
            }
            if (*received > 0) {
              answer.contentType = "text/plain";
              return whereTheStoreAllows([this, exchange, piece, answer = std::move(answer)] {
                if (Status stored = staging_.store(*piece); !stored) {
                  return refuse(*exchange, 500, stored.error());
                }
                exchange->answer(answer);
              });
            }
            // An empty body closes the upload; its answer is the staged name, once the store
            // has composed the pieces.
            closings_.run([this, exchange, id, answer = std::move(answer)]() mutable {
              const Result<std::string> staged = staging_.close(id);
              if (!staged) return refuse(*exchange, 500, staged.error());
              answer.body = *staged;
              exchange->answer(std::move(answer));
            });
          }};
}

Reception Gateway::remoting(const std::shared_ptr<ServerExchange>& exchange) {
  const std::string tooLarge =
      "A remoting call is at most " + std::to_string(kMaxCallBytes) + " bytes";
  if (const auto length = declaredLength(*exchange); length && *length > kMaxCallBytes) {
    refuse(*exchange, 413, tooLarge);
    return {};
  }
  auto body = std::make_shared<std::string>();
  return {[exchange, body, tooLarge](std::string_view bytes) {
            if (bytes.size() > kMaxCallBytes - body->size())
              return refuse(*exchange, 413, tooLarge);
            body->append(bytes);
          },
          [this, exchange, body] {
            Result<RemotingPacket> call = RemotingPacket::decode(*body);
            if (!call) {
              return refuse(*exchange, 400, "The remoting call cannot be read: " + call.error());
            }
            auto calls = std::make_shared<Calls>();
            calls->exchange = exchange;
            calls->call = std::move(*call);
            calls->session = sessionOf(*exchange);
            // A publishing call moves the staged upload within the store.
            whereTheStoreAllows([this, calls] {
              if (nextCall(calls)) answerCalls(calls);
            });
          }};
}

void Gateway::answerCalls(const std::shared_ptr<Calls>& calls) {
  ServerAnswer answer;
  answer.contentType = "application/x-amf";
  answer.body = calls->answer.encode();
  if (!calls->newSession.empty()) {
    answer.headers.emplace_back("Set-Cookie", cookieHeader(kSessionCookie, calls->newSession,
                                                           !options_.certificate.empty()));
  }
  calls->exchange->answer(std::move(answer));
}

bool Gateway::nextCall(const std::shared_ptr<Calls>& calls) {
  const auto reply = [calls](AmfValue value, bool isResult) {
    const RemotingPacket::Message& message = calls->call.messages[calls->next];
    calls->answer.messages.push_back(
        {message.response + (isResult ? "/onResult" : "/onStatus"), "null", std::move(value)});
    ++calls->next;
  };
  const std::string& client = calls->exchange->client();
  while (calls->next < calls->call.messages.size()) {
    const RemotingPacket::Message& message = calls->call.messages[calls->next];
    std::vector<std::string> texts;
    bool allTexts = true;
    for (const AmfValue& argument : message.body.elements()) {
      allTexts = allTexts && argument.is(AmfValue::Kind::String);
      if (allTexts) texts.push_back(argument.asString());
    }
    const bool login = message.target == "YouTube.checkLogin";
    const bool publishing = message.target == "YouTube.sendYouTube";
    if (!login && !publishing) {
      reply(status("Gateway.Call.UnknownOperation", "No operation " + message.target), false);
      continue;
    }
    if (!allTexts) {
      reply(status("Gateway.Call.BadArguments", "Every argument is a text"), false);
      continue;
    }
    if (login && texts.size() != 2) {
      reply(status("Gateway.Call.BadArguments", "checkLogin takes a name and a password"), false);
      continue;
    }
    if (publishing && texts.size() != kSendYouTubeArguments) {
      reply(status("Gateway.Call.BadArguments", "sendYouTube takes nine texts"), false);
      continue;
    }
    if (publishing && sessions_.carries(calls->session, texts[0], texts[1])) {
      bool published = false;
      AmfValue answer = publish(texts, published);
      reply(std::move(answer), published);
      continue;
    }
    if (calls->passwordChecked) {
      reply(status("Gateway.Call.Refused", "One password check per request"), false);
      continue;
    }
    calls->passwordChecked = true;
    passwords_.check(
        texts[0], texts[1], client,
        [this, calls, texts, login, reply](PasswordChecks::Outcome outcome) mutable {
          if (outcome == PasswordChecks::Outcome::Busy) {
            reply(status("Gateway.Busy", "Too many logins at once; try again later"), false);
          } else if (login && outcome == PasswordChecks::Outcome::Accepted) {
            const std::optional<std::string> session = sessions_.open(texts[0], texts[1]);
            if (session) {
              calls->newSession = *session;
              reply(AmfValue::boolean(true), true);
            } else {
              reply(status("Gateway.Busy", "The login could not be kept; try again later"), false);
            }
          } else if (login) {
            reply(AmfValue::boolean(false), true);
          } else if (outcome == PasswordChecks::Outcome::Accepted) {
            // Off the password checks' few workers, which the store would hold.
            return whereTheStoreAllows([this, calls, texts, reply]() mutable {
              bool published = false;
              AmfValue answer = publish(texts, published);
              reply(std::move(answer), published);
              if (nextCall(calls)) answerCalls(calls);
            });
          } else {
            reply(status("Gateway.Account.Refused", "The account was not accepted"), false);
          }
          if (nextCall(calls)) answerCalls(calls);
        });
    return false;
  }
  return true;
}

AmfValue Gateway::publish(const std::vector<std::string>& arguments, bool& published) {
  const Result<std::string> staged = staging_.staged(arguments[2], arguments[3]);
  if (!staged) return status("Gateway.Staging.Refused", staged.error());

  const std::string id = videoId();
  const std::string fileName = id + "." + extensionOf(arguments[3]);
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("video");
  const char* const fields[] = {"user",  nullptr,       "stagedPath", "stagedName", "type",
                                "title", "description", "category",   "keywords"};
  for (std::size_t i = 0; i < kSendYouTubeArguments; ++i) {
    if (fields[i]) root.append_child(fields[i]).text().set(arguments[i].c_str());
  }
  root.append_child("file").text().set(fileName.c_str());
  std::ostringstream text;
  document.save(text, "  ");
  const std::string failed = "The video could not be published; try again later";
  if (Status written = store_->putRecord(id, text.str()); !written) {
    if (options_.log) options_.log(fillIn(tr("publishing failed: {1}"), {written.error()}));
    return status("Gateway.Publish.Failed", failed);
  }
  if (Status moved = store_->publish(*staged, fileName); !moved) {
    store_->removeRecord(id);  // the call fails either way
    if (options_.log) options_.log(fillIn(tr("publishing failed: {1}"), {moved.error()}));
    return status("Gateway.Publish.Failed", failed);
  }
  staging_.published(arguments[3]);
  // How far the copy is shows on the watch page.
  if (const auto video = store_->localVideo(fileName).value_or({})) {
    static_cast<void>(copies_.request(id, *video));
  }
  published = true;
  return AmfValue::string(id);
}

ServerAnswer Gateway::watchPage(const ServerExchange& request) {
  const std::string id = request.queryValue("v");
  if (!isVideoId(id)) return noSuchVideoPage();
  const std::optional<std::string> record = store_->record(id).value_or({});
  pugi::xml_document document;
  if (!record || !document.load_buffer(record->data(), record->size())) return noSuchVideoPage();
  const pugi::xml_node video = document.child("video");
  const std::string file = video.child_value("file");
  // The record names the published file; one that is not this video's is not copied.
  const std::optional<std::filesystem::path> local =
      file.starts_with(id + ".") && isPublishedName(file) ? store_->localVideo(file).value_or({})
                                                          : std::nullopt;
  const PlayableCopy::State state =
      local ? copies_.request(id, *local) : PlayableCopy::State::Failed;
  const bool poster = Files().exists(copies_.posterOf(id));
  const std::string title = htmlEscaped(video.child_value("title"));
  const std::string description = htmlEscaped(video.child_value("description"));
  const std::string base = publicBase(request, !options_.certificate.empty());
  std::string preview = openGraph("og:type", "video.other") + openGraph("og:title", title) +
                        openGraph("og:description", description);
  if (!base.empty()) {
    preview += openGraph("og:url", base + "watch?v=" + id);
    if (poster) preview += openGraph("og:image", base + "playable/" + id + ".png");
    if (state == PlayableCopy::State::Ready) {
      preview += openGraph("og:video", base + "playable/" + id + ".mp4") +
                 openGraph("og:video:type", "video/mp4");
    }
  }
  preview += twitterCard("twitter:card", poster ? "summary_large_image" : "summary") +
             twitterCard("twitter:title", title) + twitterCard("twitter:description", description);
  if (!base.empty() && poster)
    preview += twitterCard("twitter:image", base + "playable/" + id + ".png");
  ServerAnswer answer;
  answer.contentType = "text/html; charset=utf-8";
  answer.body =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title + "</title>\n" + preview + kPageStyle + "</head>\n<body><h1>" + title + "</h1>\n" +
      playerOf(id, state, poster) + "<p class=\"description\">" + description +
      "</p>\n<p><a href=\"videos/" + htmlEscaped(file) +
      "\" download>Download the video</a></p></body></html>\n";
  return answer;
}

ServerAnswer Gateway::videoAnswer(const ServerExchange& request, const std::string& fileName) {
  const Result<std::optional<std::filesystem::path>> video = store_->localVideo(fileName);
  if (!video) {
    if (options_.log) options_.log(fillIn(tr("serving failed: {1}"), {video.error()}));
    return ServerAnswer::text(503, "The video cannot be read now; try again later");
  }
  if (!*video) return ServerAnswer::text(404, "No such video");
  return fileAnswer(request, **video, extensionOf(fileName) == "mp4" ? "video/mp4" : "video/x-flv");
}

ServerAnswer Gateway::fileAnswer(const ServerExchange& request, const std::filesystem::path& file,
                                 const std::string& contentType) const {
  const int stream = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  // The size of the file opened, not of whatever the name points at a moment later.
  struct stat opened {};
  if (stream < 0 || fstat(stream, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    if (stream >= 0) ::close(stream);
    return ServerAnswer::text(404, "No such video");
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);
  ServerAnswer answer;
  answer.contentType = contentType;
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  answer.file = stream;
  answer.fileLength = size;
  ByteRange range;
  switch (parseRange(request.header("Range"), size, range)) {
    case RangeKind::None:
      break;
    case RangeKind::Unsatisfiable: {
      ::close(stream);
      ServerAnswer refused = ServerAnswer::text(416, "The range is not within the video");
      refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return refused;
    }
    case RangeKind::Satisfiable:
      answer.status = 206;
      answer.fileOffset = range.first;
      answer.fileLength = range.last - range.first + 1;
      answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                       std::to_string(range.last) + "/" +
                                                       std::to_string(size));
      break;
  }
  return answer;
}

}  // namespace kadrel
