#include "platform/AmfWriter.h"

#include <bit>
#include <limits>

namespace kadrel {

namespace {
constexpr std::uint8_t kNumber = 0x00, kBoolean = 0x01, kString = 0x02, kObject = 0x03,
                       kNull = 0x05, kUndefined = 0x06, kEcmaArray = 0x08, kObjectEnd = 0x09,
                       kStrictArray = 0x0A, kDate = 0x0B, kLongString = 0x0C, kTypedObject = 0x10;
constexpr std::size_t kShortStringMax = std::numeric_limits<std::uint16_t>::max();
}  // namespace

void AmfWriter::u16(std::uint16_t number) {
  u8(static_cast<std::uint8_t>(number >> 8));
  u8(static_cast<std::uint8_t>(number));
}

void AmfWriter::u32(std::uint32_t number) {
  u16(static_cast<std::uint16_t>(number >> 16));
  u16(static_cast<std::uint16_t>(number));
}

void AmfWriter::number(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 56; shift >= 0; shift -= 8) u8(static_cast<std::uint8_t>(bits >> shift));
}

void AmfWriter::shortString(std::string_view text) {
  text = text.substr(0, kShortStringMax);
  u16(static_cast<std::uint16_t>(text.size()));
  bytes_ += text;
}

void AmfWriter::members(const AmfValue& value) {
  for (const AmfValue::Member& member : value.members()) {
    shortString(member.name);
    this->value(member.value);
  }
  shortString("");
  u8(kObjectEnd);
}

void AmfWriter::value(const AmfValue& value) {
  switch (value.kind()) {
    case AmfValue::Kind::Undefined:
      u8(kUndefined);
      return;
    case AmfValue::Kind::Null:
      u8(kNull);
      return;
    case AmfValue::Kind::Boolean:
      u8(kBoolean);
      u8(value.asBoolean() ? 1 : 0);
      return;
    case AmfValue::Kind::Number:
      u8(kNumber);
      number(value.asNumber());
      return;
    case AmfValue::Kind::String:
      if (value.asString().size() <= kShortStringMax) {
        u8(kString);
        shortString(value.asString());
      } else {
        u8(kLongString);
        u32(static_cast<std::uint32_t>(value.asString().size()));
        bytes_ += value.asString();
      }
      return;
    case AmfValue::Kind::Object:
      if (value.className().empty()) {
        u8(kObject);
      } else {
        u8(kTypedObject);
        shortString(value.className());
      }
      members(value);
      return;
    case AmfValue::Kind::EcmaArray:
      u8(kEcmaArray);
      u32(static_cast<std::uint32_t>(value.members().size()));
      members(value);
      return;
    case AmfValue::Kind::StrictArray:
      u8(kStrictArray);
      u32(static_cast<std::uint32_t>(value.elements().size()));
      for (const AmfValue& element : value.elements()) this->value(element);
      return;
    case AmfValue::Kind::Date:
      u8(kDate);
      number(value.asNumber());
      u16(0);
      return;
  }
}

}  // namespace kadrel
