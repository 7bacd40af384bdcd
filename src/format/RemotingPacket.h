#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/AmfValue.h"
#include "format/Result.h"

namespace kadrel {

// The envelope of AMF remoting over HTTP: a version, headers, and messages, each with a target
// ("Service.operation" in a call, "/1/onResult" in an answer), a response id ("/1" in a call)
// and one value (a call's arguments as a strict array, an answer's result or status).
struct RemotingPacket {
  struct Header {
    std::string name;
    bool mustUnderstand = false;
    AmfValue value;
  };
  struct Message {
    std::string target;
    std::string response;
    AmfValue body;
  };

  // Larger answers are refused before they are read.
  static constexpr std::size_t kMaxBytes = 1u << 20;

  std::string encode() const;
  // A clear failure for anything that is not a whole, well-formed packet of at most kMaxBytes.
  static Result<RemotingPacket> decode(std::string_view bytes);

  // The message whose target is that text, or nothing.
  const Message* messageFor(std::string_view target) const;

  std::uint16_t version = 0;
  std::vector<Header> headers;
  std::vector<Message> messages;
};

}  // namespace kadrel
