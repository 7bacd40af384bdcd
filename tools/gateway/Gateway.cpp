#include "Gateway.h"

#include <httplib.h>
#include <sodium.h>
#include <pugixml.hpp>

#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/RemotingPacket.h"

namespace kadrel {

namespace {

constexpr const char* kUploadCookie = "kadrel_upload";
// Remoting calls are a few hundred bytes; nothing larger is read.
constexpr std::size_t kMaxCallBytes = RemotingPacket::kMaxBytes;
constexpr std::size_t kSendYouTubeArguments = 9;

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

std::string extensionOf(const std::string& name) {
  static const std::regex pattern("[A-Za-z0-9]{1,8}");
  const std::string extension = Files::extensionOf(name);
  return std::regex_match(extension, pattern) ? extension : "bin";
}

std::string cookieValue(const httplib::Request& request, const std::string& name) {
  const std::string header = request.get_header_value("Cookie");
  std::istringstream cookies(header);
  std::string cookie;
  while (std::getline(cookies, cookie, ';')) {
    const auto start = cookie.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    cookie = cookie.substr(start);
    if (cookie.rfind(name + "=", 0) == 0) return cookie.substr(name.size() + 1);
  }
  return {};
}

std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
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

void refuse(httplib::Response& response, int status, const std::string& message) {
  response.status = status;
  response.set_content(message + "\n", "text/plain; charset=utf-8");
}

AmfValue status(const std::string& code, const std::string& description) {
  return AmfValue::object({{"level", AmfValue::string("error")},
                           {"code", AmfValue::string(code)},
                           {"description", AmfValue::string(description)}});
}

// Reads a request body of at most limit bytes; false when it is larger or broken.
bool readBody(const httplib::ContentReader& content, std::size_t limit, std::string& body) {
  bool fits = true;
  const bool read = content([&](const char* data, std::size_t size) {
    if (size > limit - body.size()) {
      fits = false;
      return false;
    }
    body.append(data, size);
    return true;
  });
  return read && fits;
}

}  // namespace

Gateway::Gateway(Options options)
    : options_(std::move(options)),
      accounts_(options_.dataFolder / "accounts"),
      staging_(options_.dataFolder / "staging", options_.maxUploadBytes) {
  if (sodium_init() < 0) std::fputs("libsodium could not start\n", stderr);
  if (!options_.certificate.empty() && !options_.key.empty()) {
    server_ =
        std::make_unique<httplib::SSLServer>(options_.certificate.c_str(), options_.key.c_str());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  routes();
}

Gateway::~Gateway() {
  stop();
}

void Gateway::routes() {
  // Many uploads at once, each keeping its connection for all its pieces.
  server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  server_->set_keep_alive_max_count(1u << 20);
  server_->set_keep_alive_timeout(options_.keepAliveSeconds);
  server_->set_payload_max_length(options_.maxUploadBytes);
  server_->Post(
      "/upload/sendVideo.php",
      [this](const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader& content) { receivePieces(request, response, content); });
  server_->Post(
      "/upload/gateway.php",
      [this](const httplib::Request& request, httplib::Response& response,
             const httplib::ContentReader& content) { remoting(request, response, content); });
  server_->Get("/watch", [this](const httplib::Request& request, httplib::Response& response) {
    watchPage(request, response);
  });
  server_->Get(R"(/videos/([A-Za-z0-9_-]{11})\.([A-Za-z0-9]{1,8}))",
               [this](const httplib::Request& request, httplib::Response& response) {
                 video(request, response);
               });
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    logLine(request, response);
  });
}

Result<int> Gateway::bind(const std::string& host, int port) {
  if (!server_->is_valid()) {
    return Result<int>::failure("The certificate " + options_.certificate.string() +
                                " or the key " + options_.key.string() + " cannot be used");
  }
  if (port == 0) {
    const int taken = server_->bind_to_any_port(host);
    if (taken > 0) return taken;
  } else if (server_->bind_to_port(host, port)) {
    return port;
  }
  return Result<int>::failure("Cannot listen on " + host + ":" + std::to_string(port));
}

void Gateway::serve() {
  serving_ = true;
  if (!stopRequested_) server_->listen_after_bind();
  serving_ = false;
}

void Gateway::stop() {
  stopRequested_ = true;
  // A stop that the server is not yet listening for would be lost, and it would serve for ever.
  while (serving_ && !server_->is_running()) std::this_thread::yield();
  server_->stop();
}

void Gateway::logLine(const httplib::Request& request, const httplib::Response& response) {
  if (!options_.log) return;
  std::string query;
  for (const auto& [name, value] : request.params) {
    query += (query.empty() ? "?" : "&") + name + "=" + value;
  }
  std::string line = request.remote_addr + " " + request.method + " " + request.path + query + " " +
                     std::to_string(response.status);
  if (request.has_header("Content-Length")) {
    line += " (" + request.get_header_value("Content-Length") + " bytes)";
  }
  // A name from a client may hold line breaks: one request stays one line.
  for (char& c : line) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = '?';
  }
  options_.log(line);
}

void Gateway::receivePieces(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& content) {
  const std::string name = request.get_param_value("name");
  const std::string newFile = request.get_param_value("newfile");
  // Without its cookie an upload is known by the client's address and the file name.
  const std::string& client = request.remote_addr;
  if (const std::string problem = GatewayStaging::nameProblem(name); !problem.empty()) {
    return refuse(response, 400, problem);
  }
  if (newFile != "1" && newFile != "0") return refuse(response, 400, "newfile is 1 or 0");
  if (request.get_header_value<std::uint64_t>("Content-Length") > options_.maxUploadBytes) {
    return refuse(
        response, 413,
        "The upload is larger than " + std::to_string(options_.maxUploadBytes) + " bytes");
  }
  Result<std::string> id = newFile == "1"
                               ? staging_.begin(name, client)
                               : staging_.find(cookieValue(request, kUploadCookie), name, client);
  if (!id) return refuse(response, newFile == "1" ? 500 : 400, id.error());
  if (newFile == "1") {
    response.set_header("Set-Cookie",
                        std::string(kUploadCookie) + "=" + *id + "; Path=/upload/; HttpOnly");
  }
  Status stored;
  std::uint64_t received = 0;
  const bool read = content([&](const char* data, std::size_t size) {
    received += size;
    stored = staging_.append(*id, data, size);
    return stored.ok();
  });
  if (!stored) return refuse(response, 413, stored.error());
  if (!read) {
    staging_.drop(*id);
    return refuse(response, 400, "The piece did not arrive whole");
  }
  if (received > 0) {
    response.set_content("", "text/plain");
    return;
  }
  // An empty body closes the upload; its answer is the staged name.
  const Result<std::string> staged = staging_.close(*id);
  if (!staged) return refuse(response, 500, staged.error());
  response.set_content(*staged, "text/plain; charset=utf-8");
}

void Gateway::remoting(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader& content) {
  std::string body;
  if (!readBody(content, kMaxCallBytes, body)) {
    return refuse(response, 413,
                  "A remoting call is at most " + std::to_string(kMaxCallBytes) + " bytes");
  }
  const Result<RemotingPacket> call = RemotingPacket::decode(body);
  if (!call) return refuse(response, 400, "The remoting call cannot be read: " + call.error());
  RemotingPacket answer;
  for (const RemotingPacket::Message& message : call->messages) {
    auto [value, isResult] = operation(message.target, message.body);
    answer.messages.push_back(
        {message.response + (isResult ? "/onResult" : "/onStatus"), "null", std::move(value)});
  }
  response.set_content(answer.encode(), "application/x-amf");
}

std::pair<AmfValue, bool> Gateway::operation(const std::string& target, const AmfValue& arguments) {
  std::vector<std::string> texts;
  for (const AmfValue& argument : arguments.elements()) {
    if (!argument.is(AmfValue::Kind::String)) {
      return {status("Gateway.Call.BadArguments", "Every argument is a text"), false};
    }
    texts.push_back(argument.asString());
  }
  if (target == "YouTube.checkLogin") {
    if (texts.size() != 2) {
      return {status("Gateway.Call.BadArguments", "checkLogin takes a name and a password"), false};
    }
    return {AmfValue::boolean(accounts_.accepts(texts[0], texts[1])), true};
  }
  if (target == "YouTube.sendYouTube") {
    bool published = false;
    AmfValue answer = publish(texts, published);
    return {std::move(answer), published};
  }
  return {status("Gateway.Call.UnknownOperation", "No operation " + target), false};
}

AmfValue Gateway::publish(const std::vector<std::string>& arguments, bool& published) {
  if (arguments.size() != kSendYouTubeArguments) {
    return status("Gateway.Call.BadArguments", "sendYouTube takes nine texts");
  }
  const std::string& user = arguments[0];
  const std::string& password = arguments[1];
  if (!accounts_.accepts(user, password)) {
    return status("Gateway.Account.Refused", "The account was not accepted");
  }
  const Result<std::filesystem::path> staged = staging_.staged(arguments[2], arguments[3]);
  if (!staged) return status("Gateway.Staging.Refused", staged.error());

  const std::string id = videoId();
  const std::filesystem::path videos = options_.dataFolder / "videos";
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
  Files files;
  if (Status written = files.write(videos / (id + ".xml"), text.str()); !written) {
    return status("Gateway.Publish.Failed", written.error());
  }
  if (Status moved = files.rename(*staged, videos / fileName); !moved) {
    files.remove(videos / (id + ".xml")).ignoreFailure();  // the call fails either way
    return status("Gateway.Publish.Failed", moved.error());
  }
  published = true;
  return AmfValue::string(id);
}

void Gateway::watchPage(const httplib::Request& request, httplib::Response& response) {
  const std::string id = request.get_param_value("v");
  if (!isVideoId(id)) return refuse(response, 404, "No such video");
  pugi::xml_document document;
  const std::filesystem::path meta = options_.dataFolder / "videos" / (id + ".xml");
  if (!document.load_file(meta.c_str())) return refuse(response, 404, "No such video");
  const pugi::xml_node video = document.child("video");
  const std::string title = htmlEscaped(video.child_value("title"));
  const std::string description = htmlEscaped(video.child_value("description"));
  const std::string file = htmlEscaped(video.child_value("file"));
  response.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head>\n<body><h1>" + title +
                           "</h1>\n<p style=\"white-space: "
                           "pre-wrap\">" +
                           description + "</p>\n<p><a href=\"videos/" + file +
                           "\" download>Download the video</a></p></body></html>\n",
                       "text/html; charset=utf-8");
}

void Gateway::video(const httplib::Request& request, httplib::Response& response) {
  const std::filesystem::path file =
      options_.dataFolder / "videos" / (request.matches[1].str() + "." + request.matches[2].str());
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  std::FILE* stream = error ? nullptr : std::fopen(file.c_str(), "rb");
  if (!stream) return refuse(response, 404, "No such video");
  auto shared = std::shared_ptr<std::FILE>(stream, std::fclose);
  response.set_content_provider(
      size, "video/x-flv",
      [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buffer[1 << 16];
        if (std::fseek(shared.get(), static_cast<long>(offset), SEEK_SET) != 0) return false;
        const std::size_t read =
            std::fread(buffer, 1, std::min(length, sizeof buffer), shared.get());
        if (read == 0) return false;
        sink.write(buffer, read);
        return true;
      });
}

}  // namespace kadrel
