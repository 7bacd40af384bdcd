#include "format/AmfWriter.h"

#include <bit>
#include <limits>

#include "format/AmfMarkers.h"

namespace kadrel {

namespace {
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

void AmfWriter::members(const std::vector<AmfValue::Member>& members) {
  for (const AmfValue::Member& member : members) {
    shortString(member.name);
    this->value(member.value);
  }
  shortString("");
  u8(amf0::kObjectEnd);
}

void AmfWriter::ecmaArray(const std::vector<AmfValue::Member>& entries,
                          std::uint32_t declaredCount) {
  u8(amf0::kEcmaArray);
  u32(declaredCount);
  members(entries);
}

void AmfWriter::value(const AmfValue& value) {
  switch (value.kind()) {
    case AmfValue::Kind::Undefined:
      u8(amf0::kUndefined);
      return;
    case AmfValue::Kind::Null:
      u8(amf0::kNull);
      return;
    case AmfValue::Kind::Boolean:
      u8(amf0::kBoolean);
      u8(value.asBoolean() ? 1 : 0);
      return;
    case AmfValue::Kind::Number:
      u8(amf0::kNumber);
      number(value.asNumber());
      return;
    case AmfValue::Kind::String:
      if (value.asString().size() <= kShortStringMax) {
        u8(amf0::kString);
        shortString(value.asString());
      } else {
        u8(amf0::kLongString);
        u32(static_cast<std::uint32_t>(value.asString().size()));
        bytes_ += value.asString();
      }
      return;
    case AmfValue::Kind::Object:
      if (value.className().empty()) {
        u8(amf0::kObject);
      } else {
        u8(amf0::kTypedObject);
        shortString(value.className());
      }
      members(value.members());
      return;
    case AmfValue::Kind::EcmaArray:
      ecmaArray(value.members(), static_cast<std::uint32_t>(value.members().size()));
      return;
    case AmfValue::Kind::StrictArray:
      u8(amf0::kStrictArray);
      u32(static_cast<std::uint32_t>(value.elements().size()));
      for (const AmfValue& element : value.elements()) this->value(element);
      return;
    case AmfValue::Kind::Date:
      u8(amf0::kDate);
      number(value.asNumber());
      u16(0);
      return;
  }
}

}  // namespace kadrel
