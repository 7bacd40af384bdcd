#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "format/AmfValue.h"
#include "support/ConnectionThreads.h"

namespace httplib {
class Client;
}

namespace kadrel {

// A proxy on 127.0.0.1 in front of an upload gateway that keeps what each request carried, as
// the gateway received it. It can cut a connection once, without a byte of answer, right after
// the gateway stored a given piece, as a network that drops; and it can answer the publishing
// call itself with a result of the test's choosing. Every connection is served on a thread of
// its own and kept open between requests, as the gateway does.
class UploadProxy {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::string contentType;
    // The client's cookies, passed on: the gateway knows a session and an upload by them.
    std::string cookie;
    std::size_t bodyBytes = 0;
    // A remote call's target ("YouTube.checkLogin"); empty for a piece.
    std::string call;
  };

  explicit UploadProxy(int gatewayPort);
  ~UploadProxy();
  UploadProxy(const UploadProxy&) = delete;
  UploadProxy& operator=(const UploadProxy&) = delete;

  // "http://127.0.0.1:PORT/".
  std::string base() const;
  // What the proxy does once it has cut: go on taking connections, or refuse every one after.
  enum class AfterCut { KeepListening, StopListening };
  // The connection that carried the n-th request to sendVideo.php (from 1) is closed once the
  // gateway has answered it; its answer is never passed on.
  void cutAfterPiece(int n, AfterCut after = AfterCut::KeepListening) {
    stopListeningAtCut_ = after == AfterCut::StopListening;
    cutAfterPiece_ = n;
  }
  // The publishing call is answered with this result; the gateway never sees it.
  void answerPublishingWith(AmfValue result);

  std::vector<Request> requests() const;
  // Those to sendVideo.php.
  std::vector<Request> pieces() const;
  // Each piece as its content type and length ("text/xml 100000"), each remote call as its
  // content type and target ("application/x-amf YouTube.checkLogin"), in the order they came.
  std::vector<std::string> pieceLines() const;
  std::vector<std::string> callLines() const;

 private:
  struct Answer {
    int status = 0;
    std::string contentType;
    std::string body;
    // The gateway's Set-Cookie lines, passed back.
    std::vector<std::string> cookies;
  };
  void acceptLoop();
  void serve(int connection);
  Answer answer(httplib::Client& gateway, const Request& request, const std::string& body);

  int gatewayPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> cutAfterPiece_{0};
  std::atomic<bool> stopListeningAtCut_{false};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  int piecesSeen_ = 0;
  std::optional<AmfValue> publishingResult_;
  ConnectionThreads connections_;
  std::thread acceptor_;
};

}  // namespace kadrel
