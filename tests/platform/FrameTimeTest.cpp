#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/FrameTime.h"
#include "format/Png.h"
#include "format/PngTime.h"
#include "support/PngTimeChunks.h"
#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

using testing::readTimeChunks;

// 2027-01-03 01:02:03.250 UTC.
constexpr std::int64_t kMoment = 1798938123250;

struct TextCase {
  FrameTime time;
  const char* text;
};

TEST(FrameTime, IsWrittenInRfc3339WithTheLocalClockAndItsOffsetAndReadBack) {
  const TextCase cases[] = {
      {{kMoment, 0}, "2027-01-03T01:02:03.250+00:00"},
      {{kMoment, 3600}, "2027-01-03T02:02:03.250+01:00"},
      {{kMoment, -5 * 3600}, "2027-01-02T20:02:03.250-05:00"},
      {{kMoment, 5 * 3600 + 45 * 60}, "2027-01-03T06:47:03.250+05:45"},
      {{-1, 0}, "1969-12-31T23:59:59.999+00:00"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.time.text(), c.text);
    EXPECT_EQ(FrameTime::parse(c.text), c.time);
  }
}

TEST(FrameTime, ReadsOtherRfc3339FormsAndRefusesAnythingElse) {
  EXPECT_EQ(FrameTime::parse("2027-01-03T01:02:03Z"), (FrameTime{kMoment - 250, 0}));
  EXPECT_EQ(FrameTime::parse("2027-01-03 02:02:03.25+01:00"), (FrameTime{kMoment, 3600}));
  EXPECT_EQ(FrameTime::parse("2027-01-03T01:02:03.2509999Z"), (FrameTime{kMoment, 0}));
  for (const char* bad :
       {"", "2027-01-03", "2027-01-03T01:02:03", "2027-02-30T01:02:03Z", "2027-01-03T24:02:03Z",
        "2027-01-03T01:02:03+0100", "2027-01-03T01:02:03.Z", "2027-01-03T01:02:03Z trailing",
        "Sun, 03 Jan 2027 01:02:03 GMT"}) {
    EXPECT_EQ(FrameTime::parse(bad), std::nullopt) << bad;
  }
}

TEST(FrameTime, TakesTheOffsetOfTheProcessZoneAtThatMoment) {
  const std::int64_t july = 1814400000000;  // 2027-07-01 00:00 UTC
  {
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    EXPECT_EQ(FrameTime::at(kMoment).offsetSeconds, 3600);
    EXPECT_EQ(FrameTime::at(july).offsetSeconds, 7200);
  }
  ScopedEnvironment zone("TZ", "America/New_York");
  EXPECT_EQ(FrameTime::at(kMoment).text(), "2027-01-02T20:02:03.250-05:00");
  EXPECT_EQ(FrameTime::at(july).offsetSeconds, -4 * 3600);
}

Bitmap picture(std::optional<FrameTime> taken, bool opaque = true) {
  Bitmap bitmap(6, 4, opaque, 0xFF336699);
  bitmap.setTakenAt(taken);
  return bitmap;
}

TEST(PngTime, AFrameWithATimeCarriesItInTimeAndCreationTimeChunksThatAnotherReaderReads) {
  for (const bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "RGB" : "RGBA");
    const std::string bytes = png::encode(picture(FrameTime{kMoment, 3600}, opaque));
    const auto found = readTimeChunks(bytes);
    ASSERT_TRUE(found.time);
    // tIME is UTC.
    EXPECT_EQ(found.time->year, 2027);
    EXPECT_EQ(found.time->month, 1);
    EXPECT_EQ(found.time->day, 3);
    EXPECT_EQ(found.time->hour, 1);
    EXPECT_EQ(found.time->minute, 2);
    EXPECT_EQ(found.time->second, 3);
    ASSERT_EQ(found.texts.size(), 1u);
    EXPECT_EQ(found.texts[0].first, "Creation Time");
    EXPECT_EQ(found.texts[0].second, "2027-01-03T02:02:03.250+01:00");

    const auto decoded = png::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->takenAt(), (FrameTime{kMoment, 3600}));
    EXPECT_EQ(decoded->pixel(5, 3), 0xFF336699u);
  }
}

TEST(PngTime, AFrameWithoutATimeHasNoneAndReadsBackWithNone) {
  const std::string bytes = png::encode(picture(std::nullopt));
  const auto found = readTimeChunks(bytes);
  EXPECT_FALSE(found.time);
  EXPECT_TRUE(found.texts.empty());
  const auto decoded = png::decode(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->takenAt(), std::nullopt);
}

// Builds the bytes of one chunk with its checksum, as another writer would.
std::string chunk(const std::string& type, const std::string& data) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>(data.size() >> shift));
  }
  out += type + data;
  const std::string body = type + data;
  const std::uint32_t crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
  return out;
}

// The PNG of an untimed frame with extra chunks put in after its header.
std::string withChunks(const std::string& extra) {
  const std::string plain = png::encode(picture(std::nullopt));
  const std::size_t afterHeader = 8 + 12 + 13;
  return plain.substr(0, afterHeader) + extra + plain.substr(afterHeader);
}

TEST(PngTime, ReadsTheTimesOfOtherWritersAndSkipsDamagedOrForeignChunks) {
  const std::string utc = chunk("tIME", std::string("\x07\xEB\x01\x03\x01\x02\x03", 7));
  struct Case {
    const char* what;
    std::string chunks;
    std::optional<FrameTime> expected;
  };
  const Case cases[] = {
      {"tIME alone reads as UTC", utc, FrameTime{kMoment - 250, 0}},
      {"the text is read before tIME",
       utc + chunk("tEXt", std::string("Creation Time\0", 14) + "2027-01-03T02:02:03+01:00"),
       FrameTime{kMoment - 250, 3600}},
      {"a text that is no time leaves tIME",
       chunk("tEXt", std::string("Creation Time\0", 14) + "last Tuesday") + utc,
       FrameTime{kMoment - 250, 0}},
      {"another keyword is not the time",
       chunk("tEXt", std::string("Comment\0", 8) + "2027-01-03T02:02:03+01:00"), std::nullopt},
      {"a damaged chunk is skipped",
       [&] {
         std::string damaged = utc;
         damaged[10] ^= 0x01;
         return damaged;
       }(),
       std::nullopt},
      {"an impossible date is none", chunk("tIME", std::string("\x07\xEB\x02\x1E\x01\x02\x03", 7)),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = withChunks(c.chunks);
    EXPECT_EQ(png::readTime(bytes), c.expected);
    const auto decoded = png::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded->takenAt(), c.expected);
  }
}

}  // namespace
}  // namespace kadrel
