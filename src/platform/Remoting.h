#pragma once

#include <functional>
#include <string>
#include <vector>

#include "format/AmfValue.h"
#include "platform/HttpClient.h"

namespace kadrel {

// Why a remote call did not give a result: the server's own status (its code and description)
// or, when no usable answer came, one of the two codes below with a readable reason.
struct RemotingFault {
  // The gateway could not be reached, or answered with an HTTP error.
  static constexpr const char* kCallFailed = "NetConnection.Call.Failed";
  // The answer came but is not a remoting answer that can be read.
  static constexpr const char* kBadAnswer = "NetConnection.Call.BadVersion";

  std::string code;
  std::string description;
  // The status value as the server sent it; undefined for the two codes above.
  AmfValue detail;
};

// AMF0 remoting calls over HTTP POST ("application/x-amf") to one gateway endpoint. Each call is
// one request with one message; calls made one after another are answered in that order.
// Called on the loop thread; the handlers run there later. The handlers hold nothing of the
// Remoting object, which may be destroyed while its calls are still under way.
class Remoting {
 public:
  using ResultHandler = std::function<void(const AmfValue&)>;
  using FaultHandler = std::function<void(const RemotingFault&)>;

  // http must outlive this object.
  Remoting(HttpClient& http, std::string endpoint) : http_(http), endpoint_(std::move(endpoint)) {}

  // Calls target ("Service.operation") with the arguments; exactly one handler runs once.
  void call(const std::string& target, std::vector<AmfValue> arguments, ResultHandler onResult,
            FaultHandler onFault);

  // The request body of a call: one message to target, response id, arguments as a strict array.
  static std::string callBody(const std::string& target, const std::string& responseId,
                              std::vector<AmfValue> arguments);
  // What an HTTP answer to the call with that response id comes to: exactly one handler runs.
  static void answer(const HttpAnswer& answer, const std::string& responseId,
                     const ResultHandler& onResult, const FaultHandler& onFault);

  const std::string& endpoint() const { return endpoint_; }

 private:
  HttpClient& http_;
  std::string endpoint_;
  int nextResponseId_ = 1;
};

}  // namespace kadrel
