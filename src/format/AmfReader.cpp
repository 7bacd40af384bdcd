#include "format/AmfReader.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "format/AmfMarkers.h"

namespace kadrel {

namespace {

std::string hexByte(std::uint8_t byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

void AmfReader::fail(const std::string& problem) {
  if (error_.empty()) error_ = problem + " at byte " + std::to_string(offset_);
  offset_ = bytes_.size();
}

bool AmfReader::take(std::size_t count, const char* what) {
  if (failed()) return false;
  if (count > remaining()) {
    fail(std::string("The data ends inside ") + what);
    return false;
  }
  return true;
}

std::string AmfReader::bytes(std::size_t count, const char* what) {
  if (!take(count, what) || !spend(count)) return {};
  std::string text(bytes_.substr(offset_, count));
  offset_ += count;
  return text;
}

std::uint8_t AmfReader::u8() {
  if (!take(1, "a byte")) return 0;
  return static_cast<std::uint8_t>(bytes_[offset_++]);
}

std::uint16_t AmfReader::u16() {
  if (!take(2, "a 16-bit number")) return 0;
  const auto high = static_cast<std::uint8_t>(bytes_[offset_]);
  const auto low = static_cast<std::uint8_t>(bytes_[offset_ + 1]);
  offset_ += 2;
  return static_cast<std::uint16_t>(high << 8 | low);
}

std::uint32_t AmfReader::u32() {
  if (!take(4, "a 32-bit number")) return 0;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes_[offset_++]);
  return value;
}

double AmfReader::float64() {
  if (!take(8, "a number")) return 0;
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | static_cast<std::uint8_t>(bytes_[offset_++]);
  return std::bit_cast<double>(bits);
}

std::string AmfReader::shortString() {
  return bytes(u16(), "a text");
}

bool AmfReader::spend(std::size_t size) {
  if (failed()) return false;
  if (size > kMaxDecodedSize - decodedSize_) {
    fail("The values are larger than " + std::to_string(kMaxDecodedSize) + " bytes");
    return false;
  }
  decodedSize_ += size;
  return true;
}

bool AmfReader::enter(int depth) {
  if (depth <= kMaxDepth) return spend(1);
  fail("The values are nested deeper than " + std::to_string(kMaxDepth) + " levels");
  return false;
}

AmfValue AmfReader::value() {
  return amf0(0);
}

AmfReader::EcmaArray AmfReader::ecmaArray() {
  EcmaArray array;
  if (!enter(0)) return array;
  const std::size_t sizeBefore = decodedSize_;
  const std::uint8_t marker = u8();
  if (failed()) return array;
  if (marker != amf0::kEcmaArray) {
    fail("Expected an ECMA array, found the type marker " + hexByte(marker));
    return array;
  }
  const std::size_t index = startEntry(amf0Objects_);
  array.declaredCount = u32();
  array.members = amf0Members(0);
  finishEntry(amf0Objects_, index, AmfValue::ecmaArray(array.members), sizeBefore);
  return array;
}

std::size_t AmfReader::startEntry(Table& table) {
  table.values.emplace_back();
  table.sizes.push_back(0);
  return table.values.size() - 1;
}

AmfValue AmfReader::finishEntry(Table& table, std::size_t index, AmfValue value,
                                std::size_t sizeBefore) {
  if (failed()) return {};
  table.values[index] = value;
  table.sizes[index] = decodedSize_ - sizeBefore;
  return value;
}

AmfValue AmfReader::reference(Table& table, std::size_t index) {
  if (index >= table.values.size()) {
    fail("A reference points to object " + std::to_string(index) + " of " +
         std::to_string(table.values.size()));
    return {};
  }
  if (!table.values[index]) {
    fail("A reference points to an object that contains it");
    return {};
  }
  if (!spend(table.sizes[index])) return {};
  return *table.values[index];
}

std::vector<AmfValue::Member> AmfReader::amf0Members(int depth) {
  std::vector<AmfValue::Member> members;
  while (!failed()) {
    std::string name = shortString();
    if (name.empty() && !failed()) {
      if (u8() != amf0::kObjectEnd && !failed()) fail("An object's end marker is missing");
      break;
    }
    AmfValue value = amf0(depth + 1);
    if (!failed()) members.push_back({std::move(name), std::move(value)});
  }
  return members;
}

AmfValue AmfReader::amf0(int depth) {
  if (!enter(depth)) return {};
  const std::size_t sizeBefore = decodedSize_;
  const std::uint8_t marker = u8();
  if (failed()) return {};
  switch (marker) {
    case amf0::kNumber:
      return AmfValue::number(float64());
    case amf0::kBoolean:
      return AmfValue::boolean(u8() != 0);
    case amf0::kString:
      return AmfValue::string(shortString());
    case amf0::kLongString:
    case amf0::kXmlDocument:
      return AmfValue::string(bytes(u32(), "a long text"));
    case amf0::kNull:
      return AmfValue::null();
    case amf0::kUndefined:
    case amf0::kUnsupported:
      return {};
    case amf0::kDate: {
      const double milliseconds = float64();
      u16();  // the time zone, which writers leave 0 and readers ignore
      return AmfValue::date(milliseconds);
    }
    case amf0::kReference:
      return reference(amf0Objects_, u16());
    case amf0::kObject: {
      const std::size_t index = startEntry(amf0Objects_);
      return finishEntry(amf0Objects_, index, AmfValue::object(amf0Members(depth)), sizeBefore);
    }
    case amf0::kTypedObject: {
      const std::size_t index = startEntry(amf0Objects_);
      std::string className = shortString();
      return finishEntry(amf0Objects_, index,
                         AmfValue::object(amf0Members(depth), std::move(className)), sizeBefore);
    }
    case amf0::kEcmaArray: {
      const std::size_t index = startEntry(amf0Objects_);
      u32();  // a count that writers do not always keep; the end marker is what counts
      return finishEntry(amf0Objects_, index, AmfValue::ecmaArray(amf0Members(depth)), sizeBefore);
    }
    case amf0::kStrictArray: {
      const std::size_t index = startEntry(amf0Objects_);
      const std::uint32_t count = u32();
      // Every element takes at least its marker byte.
      if (!take(count, "an array")) return {};
      std::vector<AmfValue> elements;
      for (std::uint32_t i = 0; i < count && !failed(); ++i) elements.push_back(amf0(depth + 1));
      return finishEntry(amf0Objects_, index, AmfValue::strictArray(std::move(elements)),
                         sizeBefore);
    }
    case amf0::kAvmPlus: {
      Amf3Context context;
      return amf3(context, depth);
    }
    default:
      fail("Unknown AMF0 type " + hexByte(marker));
      return {};
  }
}

std::uint32_t AmfReader::u29() {
  std::uint32_t value = 0;
  for (int i = 0; i < 3; ++i) {
    const std::uint8_t byte = u8();
    value = value << 7 | (byte & 0x7F);
    if (!(byte & 0x80)) return value;
  }
  return value << 8 | u8();
}

std::string AmfReader::amf3String(Amf3Context& context) {
  const std::uint32_t header = u29();
  if (failed()) return {};
  if (!(header & 1)) {
    const std::size_t index = header >> 1;
    if (index >= context.strings.size()) {
      fail("A text reference points to text " + std::to_string(index) + " of " +
           std::to_string(context.strings.size()));
      return {};
    }
    if (!spend(context.strings[index].size())) return {};
    return context.strings[index];
  }
  std::string text = bytes(header >> 1, "a text");
  if (!text.empty() && !failed()) context.strings.push_back(text);
  return text;
}

AmfValue AmfReader::amf3Bytes(Amf3Context& context, std::uint32_t header) {
  if (!(header & 1)) return reference(context.objects, header >> 1);
  const std::size_t sizeBefore = decodedSize_;
  const std::size_t index = startEntry(context.objects);
  AmfValue text = AmfValue::string(bytes(header >> 1, "a byte array"));
  return finishEntry(context.objects, index, std::move(text), sizeBefore);
}

AmfValue AmfReader::amf3Array(Amf3Context& context, int depth) {
  const std::uint32_t header = u29();
  if (failed()) return {};
  if (!(header & 1)) return reference(context.objects, header >> 1);
  const std::size_t sizeBefore = decodedSize_;
  const std::size_t index = startEntry(context.objects);
  const std::uint32_t denseCount = header >> 1;
  std::vector<AmfValue::Member> named;
  for (std::string name = amf3String(context); !name.empty() && !failed();
       name = amf3String(context)) {
    AmfValue value = amf3(context, depth + 1);
    named.push_back({std::move(name), std::move(value)});
  }
  if (!take(denseCount, "an array")) return {};
  std::vector<AmfValue> dense;
  for (std::uint32_t i = 0; i < denseCount && !failed(); ++i) {
    dense.push_back(amf3(context, depth + 1));
  }
  if (named.empty()) {
    return finishEntry(context.objects, index, AmfValue::strictArray(std::move(dense)), sizeBefore);
  }
  for (std::size_t i = 0; i < dense.size(); ++i) {
    if (!spend(std::to_string(i).size())) return {};
    named.push_back({std::to_string(i), std::move(dense[i])});
  }
  return finishEntry(context.objects, index, AmfValue::ecmaArray(std::move(named)), sizeBefore);
}

std::optional<AmfReader::Amf3Traits> AmfReader::amf3Traits(Amf3Context& context,
                                                           std::uint32_t header) {
  if (!(header & 2)) {
    const std::size_t index = header >> 2;
    if (index >= context.traits.size()) {
      fail("A traits reference points to traits " + std::to_string(index) + " of " +
           std::to_string(context.traits.size()));
      return std::nullopt;
    }
    return context.traits[index];
  }
  if (header & 4) {
    fail("Externalizable AMF3 objects cannot be read");
    return std::nullopt;
  }
  Amf3Traits traits;
  traits.dynamic = (header & 8) != 0;
  traits.className = amf3String(context);
  const std::uint32_t sealedCount = header >> 4;
  // Every sealed name takes at least one byte.
  if (!take(sealedCount, "an object's member names")) return std::nullopt;
  for (std::uint32_t i = 0; i < sealedCount && !failed(); ++i) {
    traits.sealedNames.push_back(amf3String(context));
    // An empty name would end the object in AMF0; no writer makes one.
    if (traits.sealedNames.back().empty() && !failed()) fail("An AMF3 member has no name");
  }
  if (failed()) return std::nullopt;
  context.traits.push_back(traits);
  return traits;
}

AmfValue AmfReader::amf3Object(Amf3Context& context, int depth) {
  const std::uint32_t header = u29();
  if (failed()) return {};
  if (!(header & 1)) return reference(context.objects, header >> 1);
  const std::size_t sizeBefore = decodedSize_;
  const std::size_t index = startEntry(context.objects);
  const std::optional<Amf3Traits> traits = amf3Traits(context, header);
  if (!traits) return {};
  std::vector<AmfValue::Member> members;
  for (const std::string& name : traits->sealedNames) {
    if (!spend(name.size())) return {};
    AmfValue value = amf3(context, depth + 1);
    members.push_back({name, std::move(value)});
  }
  if (traits->dynamic) {
    for (std::string name = amf3String(context); !name.empty() && !failed();
         name = amf3String(context)) {
      AmfValue value = amf3(context, depth + 1);
      members.push_back({std::move(name), std::move(value)});
    }
  }
  return finishEntry(context.objects, index,
                     AmfValue::object(std::move(members), traits->className), sizeBefore);
}

AmfValue AmfReader::amf3(Amf3Context& context, int depth) {
  if (!enter(depth)) return {};
  const std::uint8_t marker = u8();
  if (failed()) return {};
  switch (marker) {
    case amf3::kUndefined:
      return {};
    case amf3::kNull:
      return AmfValue::null();
    case amf3::kFalse:
      return AmfValue::boolean(false);
    case amf3::kTrue:
      return AmfValue::boolean(true);
    case amf3::kInteger: {
      // 29 bits, two's complement.
      const std::uint32_t bits = u29();
      const auto value = static_cast<std::int32_t>(bits << 3) >> 3;
      return AmfValue::number(value);
    }
    case amf3::kDouble:
      return AmfValue::number(float64());
    case amf3::kString:
      return AmfValue::string(amf3String(context));
    case amf3::kXmlDocument:
    case amf3::kXml:
    case amf3::kByteArray:
      return amf3Bytes(context, u29());
    case amf3::kDate: {
      const std::uint32_t header = u29();
      if (failed()) return {};
      if (!(header & 1)) return reference(context.objects, header >> 1);
      const std::size_t sizeBefore = decodedSize_;
      const std::size_t index = startEntry(context.objects);
      return finishEntry(context.objects, index, AmfValue::date(float64()), sizeBefore);
    }
    case amf3::kArray:
      return amf3Array(context, depth);
    case amf3::kObject:
      return amf3Object(context, depth);
    default:
      fail("Unsupported AMF3 type " + hexByte(marker));
      return {};
  }
}

}  // namespace kadrel
