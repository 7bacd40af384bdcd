#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/AmfValue.h"

namespace kadrel {

// Writes AMF0: values, and the fixed-width pieces of a remoting envelope, big-endian.
class AmfWriter {
 public:
  void value(const AmfValue& value);
  void u8(std::uint8_t byte) { bytes_ += static_cast<char>(byte); }
  void u16(std::uint16_t number);
  void u32(std::uint32_t number);
  // A text after its 16-bit length; longer texts are cut at 65535 bytes, since AMF0 has no
  // room for them here (a string value of any length goes out as a long string instead).
  void shortString(std::string_view text);
  // An ECMA array whose header declares declaredCount entries, whatever it holds: FLV metadata
  // keeps its declared count when an entry is left out.
  void ecmaArray(const std::vector<AmfValue::Member>& members, std::uint32_t declaredCount);

  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  void number(double value);
  void members(const std::vector<AmfValue::Member>& members);

  std::string bytes_;
};

}  // namespace kadrel
