#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrel {

// What a server answers to one request: a text or a stretch of an open file.
struct ServerAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When not -1, the answer is fileLength bytes of this file from fileOffset, and owns it.
  int file = -1;
  std::uint64_t fileOffset = 0;
  std::uint64_t fileLength = 0;

  // A refusal or a short message: the text and a line break.
  static ServerAnswer text(int status, const std::string& message);
};

// One request from its headers to its answer. The server keeps it alive while the request
// lasts; a handler that answers later, from another thread, keeps a shared pointer to it.
class ServerExchange {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  ServerExchange(std::string method, std::string path, std::string client, Pairs query,
                 Pairs headers)
      : method_(std::move(method)),
        path_(std::move(path)),
        client_(std::move(client)),
        query_(std::move(query)),
        headers_(std::move(headers)) {}
  virtual ~ServerExchange() = default;
  ServerExchange(const ServerExchange&) = delete;
  ServerExchange& operator=(const ServerExchange&) = delete;

  const std::string& method() const { return method_; }
  // Without its query, percent-decoded.
  const std::string& path() const { return path_; }
  // The peer's address, without its port.
  const std::string& client() const { return client_; }
  // The query's pairs in their order, decoded; an absent name reads as empty.
  const Pairs& query() const { return query_; }
  std::string queryValue(const std::string& name) const;
  bool hasQuery(const std::string& name) const;
  // A header's value (names in any case), empty when absent.
  std::string header(const std::string& name) const;
  // The value of one cookie of the Cookie header, empty when absent.
  std::string cookie(const std::string& name) const;

  // Any thread, once; later answers are ignored. Called before the body has arrived, it
  // refuses the request: the rest of the body is not read and the connection closes.
  void answer(ServerAnswer answer);
  // Why the request was refused (the refusal's first line), for the server's log line.
  std::string reason() const;
  // The answer's status once answered, else 0.
  int status() const;

 protected:
  // Hands the answer to the server; called with the exchange's lock held.
  virtual void deliver() = 0;
  bool answered() const { return answered_; }
  ServerAnswer takeAnswer() { return std::move(answer_); }

  mutable std::mutex mutex_;

 private:
  std::string method_;
  std::string path_;
  std::string client_;
  Pairs query_;
  Pairs headers_;
  ServerAnswer answer_;
  bool answered_ = false;
  int status_ = 0;
  std::string reason_;
};

// What a server does with a request whose headers are in, unless it answered at once.
struct Reception {
  // Each stretch of the body as it arrives; answering refuses the rest.
  std::function<void(std::string_view bytes)> body;
  // The whole body is in: answer now or later.
  std::function<void()> complete;
};

}  // namespace kadrel
