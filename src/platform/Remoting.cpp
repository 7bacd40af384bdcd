#include "platform/Remoting.h"

#include "format/RemotingPacket.h"

namespace kadrel {

std::string Remoting::callBody(const std::string& target, const std::string& responseId,
                               std::vector<AmfValue> arguments) {
  RemotingPacket packet;
  packet.messages.push_back({target, responseId, AmfValue::strictArray(std::move(arguments))});
  return packet.encode();
}

void Remoting::call(const std::string& target, std::vector<AmfValue> arguments,
                    ResultHandler onResult, FaultHandler onFault) {
  const std::string responseId = "/" + std::to_string(nextResponseId_++);
  HttpRequest request = HttpRequest::post(endpoint_, "application/x-amf",
                                          callBody(target, responseId, std::move(arguments)));
  // One byte more than an answer may have, so that an oversized one is told apart.
  request.maxResponseBytes = RemotingPacket::kMaxBytes + 1;
  http_.send(std::move(request),
             [responseId, onResult = std::move(onResult), onFault = std::move(onFault)](
                 HttpAnswer reply) { answer(reply, responseId, onResult, onFault); });
}

void Remoting::answer(const HttpAnswer& reply, const std::string& responseId,
                      const ResultHandler& onResult, const FaultHandler& onFault) {
  if (reply.errorCode == HttpClient::kResponseTooLarge) {
    onFault({RemotingFault::kBadAnswer,
             "The gateway's answer is larger than " + std::to_string(RemotingPacket::kMaxBytes) +
                 " bytes",
             {}});
    return;
  }
  if (!reply.delivered) {
    onFault({RemotingFault::kCallFailed, reply.reason, {}});
    return;
  }
  if (reply.status != 200) {
    onFault({RemotingFault::kCallFailed,
             "The gateway answered with HTTP status " + std::to_string(reply.status),
             {}});
    return;
  }
  const Result<RemotingPacket> packet = RemotingPacket::decode(reply.body);
  if (!packet) {
    onFault(
        {RemotingFault::kBadAnswer, "The gateway's answer cannot be read: " + packet.error(), {}});
    return;
  }
  if (const auto* result = packet->messageFor(responseId + "/onResult")) {
    onResult(result->body);
    return;
  }
  if (const auto* status = packet->messageFor(responseId + "/onStatus")) {
    const AmfValue* code = status->body.member("code");
    const AmfValue* description = status->body.member("description");
    onFault({code && code->is(AmfValue::Kind::String) ? code->asString() : "Server.Error",
             description ? description->text() : status->body.text(), status->body});
    return;
  }
  onFault(
      {RemotingFault::kBadAnswer, "The gateway's answer holds no reply to call " + responseId, {}});
}

}  // namespace kadrel
