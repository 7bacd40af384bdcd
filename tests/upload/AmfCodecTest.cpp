// AMF values through our writer and reader, AMF3 and references from bytes written by hand,
// and answers that must end as a clear failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/AmfReader.h"
#include "format/AmfWriter.h"
#include "format/RemotingPacket.h"
#include "platform/Remoting.h"

namespace kadrel {
namespace {

using Kind = AmfValue::Kind;

std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (const int byte : list) out += static_cast<char>(byte);
  return out;
}

std::string encoded(const AmfValue& value) {
  AmfWriter writer;
  writer.value(value);
  return writer.take();
}

Result<AmfValue> decoded(const std::string& data) {
  AmfReader reader(data);
  AmfValue value = reader.value();
  if (reader.failed()) return Result<AmfValue>::failure(reader.error());
  if (reader.remaining() != 0) return Result<AmfValue>::failure("bytes left over");
  return value;
}

TEST(AmfCodec, Amf0ValuesComeBackAsWritten) {
  const std::vector<AmfValue> values = {
      AmfValue(),
      AmfValue::null(),
      AmfValue::boolean(true),
      AmfValue::boolean(false),
      AmfValue::number(-0.5),
      AmfValue::number(1e300),
      AmfValue::string(""),
      AmfValue::string("sunset \xC3\xA9t\xC3\xA9.flv"),
      AmfValue::string(std::string(70000, 'x')),  // over 65535 bytes: a long string
      AmfValue::date(1700000000000.0),
      AmfValue::object({{"code", AmfValue::string("NetConnection.Call.Failed")},
                        {"level", AmfValue::string("error")},
                        {"inner", AmfValue::object({{"n", AmfValue::number(3)}})}}),
      AmfValue::object({{"id", AmfValue::string("abc")}}, "flex.messaging.Thing"),
      AmfValue::ecmaArray({{"0", AmfValue::string("a")}, {"key", AmfValue::null()}}),
      AmfValue::strictArray({AmfValue::number(1), AmfValue::strictArray({}), AmfValue()}),
  };
  for (const AmfValue& value : values) {
    const Result<AmfValue> back = decoded(encoded(value));
    ASSERT_TRUE(back.ok()) << back.error() << " for " << value.text();
    EXPECT_EQ(*back, value) << value.text();
  }
}

TEST(AmfCodec, ACallEnvelopeHasTheTargetTheResponseIdAndAStrictArray) {
  const std::string body = Remoting::callBody("YouTube.checkLogin", "/1",
                                              {AmfValue::string("a"), AmfValue::string("b")});
  const std::string expected = bytes({0, 0, 0, 0, 0, 1, 0, 18}) + "YouTube.checkLogin" +
                               bytes({0, 2}) + "/1" + bytes({0, 0, 0, 13, 0x0A, 0, 0, 0, 2}) +
                               bytes({2, 0, 1}) + "a" + bytes({2, 0, 1}) + "b";
  EXPECT_EQ(body, expected);
}

struct ReadCase {
  const char* what;
  std::string data;
  AmfValue expected;
};

TEST(AmfCodec, HandWrittenValuesReadAsTheyMean) {
  const std::string abc = "abc";
  const std::vector<ReadCase> cases = {
      {"AMF3 integer", bytes({0x11, 0x04, 0x7F}), AmfValue::number(127)},
      {"AMF3 integer of four bytes, negative", bytes({0x11, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}),
       AmfValue::number(-1)},
      {"AMF3 integer of two bytes", bytes({0x11, 0x04, 0x81, 0x00}), AmfValue::number(128)},
      {"AMF3 true, null, undefined in an array", bytes({0x11, 0x09, 0x07, 0x01, 0x03, 0x01, 0x00}),
       AmfValue::strictArray({AmfValue::boolean(true), AmfValue::null(), AmfValue()})},
      {"AMF3 string and a reference to it",
       bytes({0x11, 0x09, 0x05, 0x01, 0x06, 0x07}) + abc + bytes({0x06, 0x00}),
       AmfValue::strictArray({AmfValue::string("abc"), AmfValue::string("abc")})},
      {"AMF3 dynamic anonymous object",
       bytes({0x11, 0x0A, 0x0B, 0x01, 0x03}) + "a" + bytes({0x04, 0x05, 0x01}),
       AmfValue::object({{"a", AmfValue::number(5)}})},
      {"AMF3 sealed typed object, second by traits reference",
       bytes({0x11, 0x09, 0x05, 0x01, 0x0A, 0x13, 0x07}) + "Foo" + bytes({0x03}) + "x" +
           bytes({0x04, 0x01, 0x0A, 0x01, 0x04, 0x02}),
       AmfValue::strictArray({AmfValue::object({{"x", AmfValue::number(1)}}, "Foo"),
                              AmfValue::object({{"x", AmfValue::number(2)}}, "Foo")})},
      {"AMF3 array with named and dense parts",
       bytes({0x11, 0x09, 0x03, 0x03}) + "k" + bytes({0x02, 0x01, 0x04, 0x09}),
       AmfValue::ecmaArray({{"k", AmfValue::boolean(false)}, {"0", AmfValue::number(9)}})},
      {"AMF3 double", bytes({0x11, 0x05, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), AmfValue::number(0.5)},
      {"AMF0 object and a reference to it",
       bytes({0x0A, 0, 0, 0, 2, 0x03, 0, 1}) + "n" + bytes({0x05, 0, 0, 0x09, 0x07, 0, 1}),
       AmfValue::strictArray({AmfValue::object({{"n", AmfValue::null()}}),
                              AmfValue::object({{"n", AmfValue::null()}})})},
      {"AMF0 ECMA array whose count is wrong",
       bytes({0x08, 0, 0, 0, 9, 0, 1}) + "a" + bytes({0x01, 1, 0, 0, 0x09}),
       AmfValue::ecmaArray({{"a", AmfValue::boolean(true)}})},
  };
  for (const ReadCase& c : cases) {
    const Result<AmfValue> value = decoded(c.data);
    ASSERT_TRUE(value.ok()) << c.what << ": " << value.error();
    EXPECT_EQ(*value, c.expected) << c.what;
  }
}

// FLV metadata declares a count of its own: written as given, read back with the members.
TEST(AmfCodec, AnEcmaArrayKeepsTheCountItsHeaderDeclares) {
  AmfWriter writer;
  writer.ecmaArray({{"w", AmfValue::number(2)}, {"ok", AmfValue::boolean(true)}}, 7);
  const std::string expected = bytes({0x08, 0, 0, 0, 7, 0, 1}) + "w" +
                               bytes({0x00, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 2}) + "ok" +
                               bytes({0x01, 1, 0, 0, 0x09});
  EXPECT_EQ(writer.bytes(), expected);

  AmfReader reader(expected);
  const AmfReader::EcmaArray array = reader.ecmaArray();
  ASSERT_FALSE(reader.failed()) << reader.error();
  EXPECT_EQ(reader.remaining(), 0u);
  EXPECT_EQ(array.declaredCount, 7u);
  EXPECT_EQ(array.members, (std::vector<AmfValue::Member>{{"w", AmfValue::number(2)},
                                                          {"ok", AmfValue::boolean(true)}}));

  const std::string object = bytes({0x03, 0, 0, 0x09});
  AmfReader notAnArray(object);
  (void)notAnArray.ecmaArray();
  EXPECT_EQ(notAnArray.error(), "Expected an ECMA array, found the type marker 0x03 at byte 1");
}

// Few bytes that would decode to gigabytes if references were copied without a limit: the outer
// array is object 0, its first element (object 1) holds a text of 64 KiB, and each element
// after it holds two references to the one before.
std::string doublingReferences(int levels) {
  std::string out = bytes({0x0A, 0, 0, 0, levels + 1});
  out += bytes({0x0A, 0, 0, 0, 1, 0x0C, 0, 1, 0, 0}) + std::string(65536, 'x');
  for (int level = 0; level < levels; ++level) {
    out += bytes({0x0A, 0, 0, 0, 2, 0x07, 0, level + 1, 0x07, 0, level + 1});
  }
  return out;
}

struct FaultCase {
  const char* what;
  std::string data;
  const char* message;
};

TEST(AmfCodec, MalformedValuesEndInAClearFailure) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += bytes({0x0A, 0, 0, 0, 1});
  deep += bytes({0x05});
  const std::vector<FaultCase> cases = {
      {"empty", "", "The data ends inside a byte"},
      {"cut number", bytes({0x00, 0x3F, 0xF0}), "The data ends inside a number"},
      {"text longer than the data", bytes({0x02, 0x00, 0x10}) + "abc",
       "The data ends inside a text"},
      {"long text of 4 GiB", bytes({0x0C, 0xFF, 0xFF, 0xFF, 0xFF, 0x41}),
       "The data ends inside a long text"},
      {"array of 4 billion elements", bytes({0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0x05}),
       "The data ends inside an array"},
      {"object without its end", bytes({0x03, 0x00, 0x01}) + "a" + bytes({0x05}),
       "The data ends inside a 16-bit number"},
      {"object end marker missing", bytes({0x03, 0x00, 0x00, 0x05}),
       "An object's end marker is missing"},
      {"reserved type", bytes({0x0E}), "Unknown AMF0 type 0x0E"},
      {"stray object end", bytes({0x09}), "Unknown AMF0 type 0x09"},
      {"reference to nothing", bytes({0x07, 0x00, 0x03}), "A reference points to object 3 of 0"},
      {"object that contains itself",
       bytes({0x03, 0x00, 0x01}) + "a" + bytes({0x07, 0, 0, 0, 0, 9}),
       "A reference points to an object that contains it"},
      {"nesting", deep, "The values are nested deeper than 64 levels"},
      {"references that double", doublingReferences(12), "The values are larger than"},
      {"AMF3 externalizable object", bytes({0x11, 0x0A, 0x07, 0x01}),
       "Externalizable AMF3 objects cannot be read"},
      {"AMF3 vector", bytes({0x11, 0x0D, 0x01}), "Unsupported AMF3 type 0x0D"},
      {"AMF3 member without a name", bytes({0x11, 0x0A, 0x13, 0x01, 0x01, 0x01}),
       "An AMF3 member has no name"},
      {"AMF3 text reference to nothing", bytes({0x11, 0x06, 0x04}),
       "A text reference points to text 2 of 0"},
      {"AMF3 traits reference to nothing", bytes({0x11, 0x0A, 0x05}),
       "A traits reference points to traits 1 of 0"},
      {"AMF3 array of 268 million elements", bytes({0x11, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       "The data ends inside an array"},
  };
  for (const FaultCase& c : cases) {
    const Result<AmfValue> value = decoded(c.data);
    ASSERT_FALSE(value.ok()) << c.what;
    EXPECT_NE(value.error().find(c.message), std::string::npos) << c.what << ": " << value.error();
  }
}

RemotingPacket answerPacket(std::string target, AmfValue body) {
  RemotingPacket packet;
  packet.messages.push_back({std::move(target), "null", std::move(body)});
  return packet;
}

struct AnswerCase {
  const char* what;
  HttpAnswer reply;
  // Empty when a result is expected.
  std::string faultCode;
  std::string text;
};

TEST(AmfCodec, RemotingAnswersBecomeAResultOrAFault) {
  const std::string status =
      answerPacket("/2/onStatus",
                   AmfValue::object({{"code", AmfValue::string("Gateway.Account.Refused")},
                                     {"description", AmfValue::string("No such account")}}))
          .encode();
  std::string truncated = answerPacket("/2/onResult", AmfValue::string("id")).encode();
  truncated.pop_back();
  const std::vector<AnswerCase> cases = {
      {"result",
       HttpAnswer::response(200, answerPacket("/2/onResult", AmfValue::string("dQw4w9")).encode()),
       "", "dQw4w9"},
      {"result after another call's",
       HttpAnswer::response(
           200,
           [] {
             RemotingPacket packet = answerPacket("/1/onResult", AmfValue::string("other"));
             packet.messages.push_back({"/2/onResult", "null", AmfValue::boolean(true)});
             return packet.encode();
           }()),
       "", "true"},
      {"status", HttpAnswer::response(200, status), "Gateway.Account.Refused", "No such account"},
      {"transport", HttpAnswer::failure(7, "The request to x failed: Connection refused"),
       "NetConnection.Call.Failed", "The request to x failed: Connection refused"},
      {"HTTP error", HttpAnswer::response(500, "oops"), "NetConnection.Call.Failed",
       "The gateway answered with HTTP status 500"},
      {"garbage", HttpAnswer::response(200, "<html>"), "NetConnection.Call.BadVersion",
       "The gateway's answer cannot be read: Unknown remoting version"},
      {"truncated", HttpAnswer::response(200, truncated), "NetConnection.Call.BadVersion",
       "The gateway's answer cannot be read: A value of 5 bytes does not fit in what is left"},
      {"bytes after the last message",
       HttpAnswer::response(200, answerPacket("/2/onResult", AmfValue()).encode() + "x"),
       "NetConnection.Call.BadVersion", "1 bytes follow the last message"},
      {"no reply to this call",
       HttpAnswer::response(200, answerPacket("/1/onResult", AmfValue()).encode()),
       "NetConnection.Call.BadVersion", "The gateway's answer holds no reply to call /2"},
      {"oversized", HttpAnswer::failure(HttpClient::kResponseTooLarge, "too large"),
       "NetConnection.Call.BadVersion", "The gateway's answer is larger than 1048576 bytes"},
      {"oversized body handed in", HttpAnswer::response(200, std::string((1 << 20) + 1, '\0')),
       "NetConnection.Call.BadVersion", "more than the 1048576 an answer may have"},
  };
  for (const AnswerCase& c : cases) {
    std::string result;
    RemotingFault fault;
    int calls = 0;
    Remoting::answer(
        c.reply, "/2",
        [&](const AmfValue& value) {
          ++calls;
          result = value.text();
        },
        [&](const RemotingFault& f) {
          ++calls;
          fault = f;
        });
    EXPECT_EQ(calls, 1) << c.what;
    if (c.faultCode.empty()) {
      EXPECT_TRUE(fault.code.empty()) << c.what << ": " << fault.description;
      EXPECT_EQ(result, c.text) << c.what;
    } else {
      EXPECT_EQ(fault.code, c.faultCode) << c.what;
      EXPECT_NE(fault.description.find(c.text), std::string::npos)
          << c.what << ": " << fault.description;
    }
  }
}

}  // namespace
}  // namespace kadrel
