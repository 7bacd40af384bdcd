#include "support/MjpegServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kadrel {

namespace {

constexpr auto kPartEvery = std::chrono::milliseconds(20);
// A minute of parts: a test that forgets to stop cannot keep a server busy.
constexpr int kMostParts = 3000;
constexpr std::size_t kLargestRequest = 8192;
constexpr std::size_t kMostHostileBytes = std::size_t{256} << 20;
constexpr std::size_t kFillerBytes = 64 << 10;

// filler repeated to about kFillerBytes.
std::string repeated(const std::string& filler) {
  std::string chunk;
  while (chunk.size() < kFillerBytes) chunk += filler;
  return chunk;
}

bool sendAll(int connection, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads up to the blank line that ends the request head.
bool readRequest(int connection) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kLargestRequest) {
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return head.find("\r\n\r\n") != std::string::npos;
}

}  // namespace

MjpegServer::MjpegServer(std::string jpeg, Mode mode) : jpeg_(std::move(jpeg)), mode_(mode) {}

MjpegServer::~MjpegServer() {
  stop();
}

bool MjpegServer::start() {
  stop();
  stopping_ = false;
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    return false;
  }
  port_ = ntohs(address.sin_port);
  listener_ = listener;
  acceptor_ = std::thread([this, listener] { acceptLoop(listener); });
  return true;
}

void MjpegServer::stop() {
  if (listener_ < 0) return;
  stopping_ = true;
  // Shutting a socket down wakes the thread blocked on it.
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  listener_ = -1;
  connections_.closeAll();
}

void MjpegServer::acceptLoop(int listener) {
  connections_.acceptLoop(listener, stopping_, [this](int connection) { answer(connection); });
}

void MjpegServer::answer(int connection) {
  const Mode mode = mode_;
  if (!readRequest(connection)) return;
  ++requests_;
  if (mode == Mode::Silent) return waitForHangUp(connection);
  const std::string length = "Content-Length: " + std::to_string(jpeg_.size()) + "\r\n\r\n";
  if (mode == Mode::Snapshot) {
    sendAll(connection, "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n" + length + jpeg_);
    ::shutdown(connection, SHUT_WR);
    return;
  }
  if (!sendAll(connection,
               "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
               "\r\n")) {
    return;
  }
  const std::string partHead = "--frame\r\nContent-Type: image/jpeg\r\n";
  switch (mode) {
    case Mode::HugePart:
      return sendEndless(connection, partHead + "Content-Length: 2000000000\r\n\r\n", "x");
    case Mode::NoBoundary:
      return sendEndless(connection, partHead + "\r\n", "x");
    case Mode::EndlessHeader:
      return sendEndless(connection, partHead, "X-Padding: " + std::string(60, 'a') + "\r\n");
    default:
      break;
  }
  const std::string part = partHead + length + jpeg_ + "\r\n";
  if (mode == Mode::Hanging) {
    if (sendAll(connection, part)) waitForHangUp(connection);
    return;
  }
  for (int sent = 0; sent < kMostParts && !stopping_; ++sent) {
    if (!sendAll(connection, part)) return;
    std::this_thread::sleep_for(kPartEvery);
  }
}

void MjpegServer::sendEndless(int connection, const std::string& start, const std::string& filler) {
  if (!sendAll(connection, start)) return;
  const std::string chunk = repeated(filler);
  for (std::size_t sent = 0; sent < kMostHostileBytes && !stopping_; sent += chunk.size()) {
    if (!sendAll(connection, chunk)) return;
  }
}

void MjpegServer::waitForHangUp(int connection) {
  char ignored[256];
  // The client sends nothing more: the read ends when it closes or when stop() shuts it down.
  while (::recv(connection, ignored, sizeof ignored, 0) > 0) {
  }
  if (!stopping_) ++hangUps_;
}

}  // namespace kadrel
