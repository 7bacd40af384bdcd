#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/AmfValue.h"
#include "format/Result.h"

namespace kadrel {

// Reads AMF0 values (and AMF3 values where an AMF0 stream switches to them) from bytes that
// come from a server, so nothing in them is trusted: every count is held against the bytes that
// remain, nesting is limited, and references cannot make the decoded values grow past a fixed
// budget. The first problem ends the reading; every later read gives an empty value, and
// error() says what was wrong and where.
class AmfReader {
 public:
  static constexpr int kMaxDepth = 64;
  // Nodes plus bytes of text that the decoded values may hold, references counted in full.
  static constexpr std::size_t kMaxDecodedSize = 8u << 20;

  explicit AmfReader(std::string_view bytes) : bytes_(bytes) {}

  // An ECMA array with the count its header declares, which need not be the number of its
  // members (FLV metadata declares a fixed count).
  struct EcmaArray {
    std::uint32_t declaredCount = 0;
    std::vector<AmfValue::Member> members;
  };

  // One AMF0 value.
  AmfValue value();
  // An ECMA array; any other value there ends the reading.
  EcmaArray ecmaArray();
  // The fixed-width pieces of a remoting envelope, big-endian.
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  // A UTF-8 text after its 16-bit length.
  std::string shortString();

  std::size_t remaining() const { return bytes_.size() - offset_; }
  bool failed() const { return !error_.empty(); }
  // Empty while nothing went wrong.
  const std::string& error() const { return error_; }
  // Ends the reading with a problem found by the caller.
  void fail(const std::string& problem);

 private:
  // AMF0 keeps one table of objects and arrays for references; each AMF3 value has its own.
  struct Table {
    std::vector<std::optional<AmfValue>> values;
    std::vector<std::size_t> sizes;
  };
  struct Amf3Traits {
    std::string className;
    std::vector<std::string> sealedNames;
    bool dynamic = false;
  };
  struct Amf3Context {
    std::vector<std::string> strings;
    Table objects;
    std::vector<Amf3Traits> traits;
  };

  bool take(std::size_t count, const char* what);
  std::string bytes(std::size_t count, const char* what);
  double float64();
  bool spend(std::size_t size);
  bool enter(int depth);

  AmfValue amf0(int depth);
  std::vector<AmfValue::Member> amf0Members(int depth);
  AmfValue reference(Table& table, std::size_t index);
  std::size_t startEntry(Table& table);
  AmfValue finishEntry(Table& table, std::size_t index, AmfValue value, std::size_t sizeBefore);

  AmfValue amf3(Amf3Context& context, int depth);
  std::uint32_t u29();
  std::string amf3String(Amf3Context& context);
  AmfValue amf3Array(Amf3Context& context, int depth);
  AmfValue amf3Object(Amf3Context& context, int depth);
  std::optional<Amf3Traits> amf3Traits(Amf3Context& context, std::uint32_t header);
  AmfValue amf3Bytes(Amf3Context& context, std::uint32_t header);

  std::string_view bytes_;
  std::size_t offset_ = 0;
  std::size_t decodedSize_ = 0;
  Table amf0Objects_;
  std::string error_;
};

}  // namespace kadrel
