#include "format/RemotingPacket.h"

#include "format/AmfReader.h"
#include "format/AmfWriter.h"

namespace kadrel {

namespace {
// What a writer puts for a length it did not count.
constexpr std::uint32_t kUnknownLength = 0xFFFFFFFF;
}  // namespace

std::string RemotingPacket::encode() const {
  AmfWriter out;
  out.u16(version);
  out.u16(static_cast<std::uint16_t>(headers.size()));
  for (const Header& header : headers) {
    AmfWriter value;
    value.value(header.value);
    out.shortString(header.name);
    out.u8(header.mustUnderstand ? 1 : 0);
    out.u32(static_cast<std::uint32_t>(value.bytes().size()));
    out.value(header.value);
  }
  out.u16(static_cast<std::uint16_t>(messages.size()));
  for (const Message& message : messages) {
    AmfWriter value;
    value.value(message.body);
    out.shortString(message.target);
    out.shortString(message.response);
    out.u32(static_cast<std::uint32_t>(value.bytes().size()));
    out.value(message.body);
  }
  return out.take();
}

Result<RemotingPacket> RemotingPacket::decode(std::string_view bytes) {
  if (bytes.size() > kMaxBytes) {
    return Result<RemotingPacket>::failure("The answer is " + std::to_string(bytes.size()) +
                                           " bytes, more than the " + std::to_string(kMaxBytes) +
                                           " an answer may have");
  }
  AmfReader in(bytes);
  RemotingPacket packet;
  packet.version = in.u16();
  if (!in.failed() && packet.version != 0 && packet.version != 3) {
    in.fail("Unknown remoting version " + std::to_string(packet.version));
  }
  const auto declaredLength = [&in](std::uint32_t length) {
    if (length != kUnknownLength && length > in.remaining()) {
      in.fail("A value of " + std::to_string(length) + " bytes does not fit in what is left");
    }
  };
  for (std::uint16_t i = 0, count = in.u16(); i < count && !in.failed(); ++i) {
    Header header;
    header.name = in.shortString();
    header.mustUnderstand = in.u8() != 0;
    declaredLength(in.u32());
    header.value = in.value();
    packet.headers.push_back(std::move(header));
  }
  for (std::uint16_t i = 0, count = in.u16(); i < count && !in.failed(); ++i) {
    Message message;
    message.target = in.shortString();
    message.response = in.shortString();
    declaredLength(in.u32());
    message.body = in.value();
    packet.messages.push_back(std::move(message));
  }
  if (!in.failed() && in.remaining() != 0) {
    in.fail(std::to_string(in.remaining()) + " bytes follow the last message");
  }
  if (in.failed()) return Result<RemotingPacket>::failure(in.error());
  return packet;
}

const RemotingPacket::Message* RemotingPacket::messageFor(std::string_view target) const {
  for (const Message& message : messages) {
    if (message.target == target) return &message;
  }
  return nullptr;
}

}  // namespace kadrel
