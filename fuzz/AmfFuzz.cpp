// Any bytes as a remoting answer. What decodes must come back unchanged through our own writer
// (AMF3 values come back as their AMF0 equal), and nothing may crash, hang or take more memory
// than the decoder's budget.
#include <cstdint>
#include <string_view>

#include "format/RemotingPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kadrel::RemotingPacket;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kadrel::Result<RemotingPacket> packet = RemotingPacket::decode(bytes);
  if (!packet) return 0;
  const std::string again = packet->encode();
  // References are written out in full, so the copy may be larger than an answer may be.
  if (again.size() > RemotingPacket::kMaxBytes) return 0;
  const kadrel::Result<RemotingPacket> back = RemotingPacket::decode(again);
  if (!back || back->messages.size() != packet->messages.size() ||
      back->headers.size() != packet->headers.size()) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < packet->messages.size(); ++i) {
    const auto& one = packet->messages[i];
    const auto& other = back->messages[i];
    if (one.target != other.target || one.response != other.response || !(one.body == other.body)) {
      __builtin_trap();
    }
  }
  for (std::size_t i = 0; i < packet->headers.size(); ++i) {
    if (!(packet->headers[i].value == back->headers[i].value)) __builtin_trap();
  }
  return 0;
}
