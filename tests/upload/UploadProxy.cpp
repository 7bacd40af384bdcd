/*
 * Stands between an upload client and the gateway on the loopback interface, and records each
 * request it passes on. The constructor opens a listening socket and starts the accepting thread;
 * each connection then goes through serve(), which reads a request, notes it, gets a reply from
 * answer() and sends it back until one side closes. On request it drops the connection after a
 * chosen piece, or answers the publishing call itself. The recorded requests, the piece counter
 * and the prepared answer are shared with the test's thread and are used under mutex_.
 */
#include "UploadProxy.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "format/RemotingPacket.h"

namespace kadrel {

namespace {

// Checked only while the blank line is still missing, so body bytes that arrive together with a
// complete head do not count against it.
constexpr std::size_t kLargestHead = 16384;

// What a connection has received and not yet taken.
class Incoming {
 public:
  // Borrows the socket and never closes it.
  explicit Incoming(int connection) : connection_(connection) {}

  // The request head up to its blank line, or nothing once the client closed.
  std::optional<std::string> head() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (pending_.size() > kLargestHead || !receive()) return std::nullopt;
    }
    // The line end of the last header is kept, so headerValue() finds every line terminated. The 4
    // characters erased beyond the text's start of the end mark are both line ends; what follows
    // stays pending as the start of the body.
    std::string text = pending_.substr(0, end + 2);
    pending_.erase(0, end + 4);
    return text;
  }
  // Asking for 0 bytes gives an empty string without touching the socket. Bytes beyond the body
  // stay pending for the next request on the connection.
  std::optional<std::string> body(std::size_t bytes) {
    while (pending_.size() < bytes) {
      if (!receive()) return std::nullopt;
    }
    std::string text = pending_.substr(0, bytes);
    pending_.erase(0, bytes);
    return text;
  }

 private:
  bool receive() {
    char buffer[65536];
    const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
    // 0 is a closed connection and a negative number an error; both end the reading.
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int connection_;
  std::string pending_;
};

// The value of a header in a request head (names in any case), or empty.
std::string headerValue(const std::string& head, std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Begins at the end of the request line, which is thereby skipped. Each round starts at one line
  // end and stops at the next; at the final one nothing follows, and the loop is over.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", start + 2);
    const std::string line = head.substr(start + 2, end - start - 2);
    const std::size_t colon = line.find(':');
    std::string lineName = line.substr(0, colon);
    std::transform(lineName.begin(), lineName.end(), lineName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (colon != std::string::npos && lineName == name) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
    start = end;
  }
  return {};
}

bool sendWhole(int connection, const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    // send() may take only part of the bytes, hence the loop. Without MSG_NOSIGNAL, writing to a
    // client that has gone would raise SIGPIPE and end the whole test process.
    const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

UploadProxy::UploadProxy(int gatewayPort) : gatewayPort_(gatewayPort) {
  // The port in the address is left at 0, so the system picks a free one and getsockname() tells
  // which.
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listener_, 16) == 0 &&
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  acceptor_ = std::thread([this] { acceptLoop(); });
}

UploadProxy::~UploadProxy() {
  // Set before the shutdown, so that the accepting thread finds it set when it wakes. The socket
  // is closed only after the join, as its number could otherwise be reused while the thread still
  // holds it, and the connections go last, when no new one can be added.
  stopping_ = true;
  // A socket shut down wakes the thread blocked on it.
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  connections_.closeAll();
}

std::string UploadProxy::base() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

void UploadProxy::answerPublishingWith(AmfValue result) {
  std::lock_guard lock(mutex_);
  publishingResult_ = std::move(result);
}

std::vector<UploadProxy::Request> UploadProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<UploadProxy::Request> UploadProxy::pieces() const {
  std::vector<Request> pieces;
  // requests() returns a copy, so the filtering runs without the lock.
  for (const Request& request : requests()) {
    if (request.target.starts_with("/upload/sendVideo.php")) pieces.push_back(request);
  }
  return pieces;
}

std::vector<std::string> UploadProxy::pieceLines() const {
  std::vector<std::string> lines;
  for (const Request& piece : pieces()) {
    lines.push_back(piece.contentType + " " + std::to_string(piece.bodyBytes));
  }
  return lines;
}

std::vector<std::string> UploadProxy::callLines() const {
  std::vector<std::string> lines;
  for (const Request& request : requests()) {
    // The call is empty for pieces and for bodies that do not decode as a remoting packet, so
    // neither appears here.
    if (!request.call.empty()) lines.push_back(request.contentType + " " + request.call);
  }
  return lines;
}

void UploadProxy::acceptLoop() {
  connections_.acceptLoop(listener_, stopping_, [this](int connection) { serve(connection); });
}

void UploadProxy::serve(int connection) {
  Incoming incoming(connection);
  httplib::Client gateway("127.0.0.1", gatewayPort_);
  gateway.set_keep_alive(true);
  // The target is passed on as the client wrote it; encoding it again would turn a %20 into %2520.
  gateway.set_url_encode(false);
  while (const auto head = incoming.head()) {
    Request request;
    const std::size_t space = head->find(' ');
    request.method = head->substr(0, space);
    // The text between the first two spaces: in "GET /a HTTP/1.1" they are at 3 and 6, which gives
    // the 2 characters from 4 on, "/a".
    request.target = head->substr(space + 1, head->find(' ', space + 1) - space - 1);
    request.contentType = headerValue(*head, "Content-Type");
    request.cookie = headerValue(*head, "Cookie");
    const std::string length = headerValue(*head, "Content-Length");
    // A request without Content-Length, such as a GET, has no body to wait for.
    const auto body = incoming.body(length.empty() ? 0 : std::stoul(length));
    if (!body) return;
    request.bodyBytes = body->size();
    const bool piece = request.target.starts_with("/upload/sendVideo.php");
    if (!piece) {
      // Decoded only to learn the name of the call; the gateway gets the original bytes.
      const Result<RemotingPacket> call = RemotingPacket::decode(*body);
      if (call && !call->messages.empty()) request.call = call->messages[0].target;
    }
    bool cut = false;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      // The counter moves for pieces alone. With cutAfterPiece_ at 2 the second piece is cut;
      // setting it back to 0 then keeps later pieces from being cut, as the count is already past
      // 0.
      if (piece && ++piecesSeen_ == cutAfterPiece_) {
        cutAfterPiece_ = 0;
        cut = true;
      }
    }
    // Asked even when the connection is to be cut, and outside the lock, so a slow gateway does
    // not block a test that reads the requests.
    const Answer reply = answer(gateway, request, *body);
    if (cut) {
      // The gateway has stored the piece; the client hears nothing of it.
      if (stopListeningAtCut_) ::shutdown(listener_, SHUT_RDWR);
      ::shutdown(connection, SHUT_RDWR);
      return;
    }
    std::string setCookies;
    for (const std::string& cookie : reply.cookies) setCookies += "Set-Cookie: " + cookie + "\r\n";
    // The connection stays open for further requests, so the client needs the exact length to know
    // where this reply ends.
    if (!sendWhole(connection, "HTTP/1.1 " + std::to_string(reply.status) +
                                   " Proxied\r\nContent-Type: " + reply.contentType +
                                   "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                                   "\r\n" + setCookies + "\r\n" + reply.body)) {
      return;
    }
  }
}

UploadProxy::Answer UploadProxy::answer(httplib::Client& gateway, const Request& request,
                                        const std::string& body) {
  // A call name is set only when the body decoded with at least one message, so the same body can
  // be decoded again below and its first message used without a check.
  if (request.call == "YouTube.sendYouTube") {
    std::lock_guard lock(mutex_);
    if (publishingResult_) {
      RemotingPacket reply;
      const auto call = RemotingPacket::decode(body);
      // A remoting reply is addressed to the response name the client chose: "/1" is answered at
      // "/1/onResult".
      reply.messages.push_back(
          {call->messages[0].response + "/onResult", "null", *publishingResult_});
      return {200, "application/x-amf", reply.encode(), {}};
    }
  }
  // Only the cookie and the content type travel on to the gateway; the client's other headers stop
  // here.
  httplib::Headers headers;
  if (!request.cookie.empty()) headers.emplace("Cookie", request.cookie);
  const auto forwarded = request.method == "POST" ? gateway.Post(request.target.c_str(), headers,
                                                                 body, request.contentType.c_str())
                                                  : gateway.Get(request.target.c_str(), headers);
  if (!forwarded) return {502, "text/plain", "The gateway did not answer", {}};
  Answer reply{forwarded->status, forwarded->get_header_value("Content-Type"), forwarded->body, {}};
  // Set-Cookie may occur several times, and a lookup by name would give just one of them.
  for (const auto& [name, value] : forwarded->headers) {
    if (name == "Set-Cookie") reply.cookies.push_back(value);
  }
  return reply;
}

}  // namespace kadrel
