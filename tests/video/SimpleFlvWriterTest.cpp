/*
 * Writes FLV files with SimpleFlvWriter and checks their bytes, and then how the writer behaves on
 * refused input, failing storage and cancelling. The layout tests call write, which runs a whole
 * video through a virtual loop and returns the finished file, and then take it apart with
 * readTags, parseScreenVideo and inflateBlock. The later tests mostly drive the loop themselves,
 * because createFile, saveFrame and closeFile answer in two steps: the returned Status tells
 * whether the call was taken, and what goes wrong afterwards comes with the notices when the loop
 * runs.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <sstream>

#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::patternFrame;
using testing::readBytes;
using testing::TempFolder;
using testing::tileFrame;
using testing::writeVideo;

// at + size must stay within bytes, and size is at most 4. The cast matters where char is signed:
// a byte like 0xE0 would otherwise extend to 0xFFFFFFE0 and spoil the higher bits. Bytes 01 2C
// read as 300.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Every tag of a file, read with the container checks of FlvReader.
struct ReadFile {
  std::vector<FlvTag> tags;
  std::uint32_t closingTagSize = 0;
};

ReadFile readTags(const std::string& bytes) {
  std::istringstream in(bytes);
  FlvReader reader(in);
  ReadFile file;
  EXPECT_TRUE(reader.readHeader().ok()) << reader.status().error();
  while (auto tag = reader.next()) file.tags.push_back(std::move(*tag));
  // The loop ends when next() gives no tag, be it the end or an error, so the status tells a whole
  // file from a broken one.
  EXPECT_TRUE(reader.status().ok()) << reader.status().error();
  file.closingTagSize = reader.closingTagSize();
  return file;
}

std::string inflateBlock(std::string_view block) {
  std::string out(4096, '\0');
  uLongf size = out.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(block.data()), block.size()),
            Z_OK);
  out.resize(size);
  return out;
}

class SimpleFlvWriterTest : public ::testing::Test {
 protected:
  std::string write(const std::vector<Bitmap>& frames, int width, int height, double fps,
                    double duration, const std::string& name = "video.flv") {
    return writeWith(writer, frames, width, height, fps, duration, name);
  }
  std::string writeWith(SimpleFlvWriter& through, const std::vector<Bitmap>& frames, int width,
                        int height, double fps, double duration, const std::string& name) {
    const auto path = folder / name;
    const Status result = writeVideo(through, path, frames, width, height, fps, duration);
    EXPECT_TRUE(result.ok()) << result.error();
    return readBytes(path);
  }

  // Saves frame and expects the writer to take it; the result comes with the loop.
  void save(const Bitmap& frame, std::function<void(Status)> saved = {}) {
    // handed tells only whether the writer took the frame. Without a callback a failure in coding
    // or writing goes unnoticed here and has to show at closeFile.
    const Status handed = writer.saveFrame(std::make_shared<Bitmap>(frame), std::move(saved));
    EXPECT_TRUE(handed.ok()) << handed.error();
  }
  // symlink_status does not follow links, so a dangling link counts as there; with the error code
  // a failing lookup reads as absent instead of throwing.
  static bool exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  }

  // writer is built from files and workers and must stay declared below them: members are
  // destroyed in reverse order, so it goes before what it uses.
  Files files;
  WorkerPool workers{WorkerPool::threadsForBudget(0)};
  SimpleFlvWriter writer{files, workers};
  TempFolder folder;
};

TEST_F(SimpleFlvWriterTest, StartsWithHeaderAndZeroPreviousTagSize) {
  const std::string bytes = write({}, 64, 48, 30, 2);
  // The explicit length keeps the zero bytes, at which a plain C string would end. The bytes are
  // the signature, version 1, the flag for video alone, the header size 9 and the first
  // PreviousTagSize, 0.
  const std::string expected("FLV\x01\x01\x00\x00\x00\x09\x00\x00\x00\x00", 13);
  EXPECT_EQ(bytes.substr(0, 13), expected);
}

TEST_F(SimpleFlvWriterTest, MetadataHoldsTheEntriesInOrderAndDeclaresSeven) {
  const std::size_t creator = SimpleFlvWriter::creator().size();
  struct Case {
    double duration;
    std::size_t dataSize;
    std::vector<std::string> names;
  };
  const std::vector<std::string> always = {"width",        "height",       "framerate",
                                           "videocodecid", "canSeekToEnd", "metadatacreator"};
  std::vector<std::string> withDuration = always;
  withDuration.insert(withDuration.begin(), "duration");
  // A duration of 0 or less leaves its entry out. That entry takes 19 bytes, 2 for the name's
  // length, 8 for the name, 1 for the type and 8 for the number, which is 152 - 133.
  for (const Case& c : {Case{12.5, 152 + creator, withDuration}, Case{0, 133 + creator, always},
                        Case{-3, 133 + creator, always}}) {
    SCOPED_TRACE(c.duration);
    const ReadFile file = readTags(write({}, 720, 480, 30, c.duration));
    ASSERT_EQ(file.tags.size(), 1u);
    const FlvTag& script = file.tags[0];
    EXPECT_EQ(script.type, 18);
    EXPECT_EQ(script.timestamp, 0u);
    EXPECT_EQ(script.data.size(), c.dataSize);
    EXPECT_EQ(file.closingTagSize, 11 + c.dataSize);
    const auto metadata = FlvReader::parseMetadata(script.data);
    ASSERT_TRUE(metadata);
    // The count stays 7 in the cases where six names follow.
    EXPECT_EQ(metadata->declaredCount, 7u);
    EXPECT_EQ(metadata->names, c.names);
    auto numbers = metadata->numbers;
    if (c.duration > 0) {
      EXPECT_EQ(numbers["duration"], c.duration);
    }
    EXPECT_EQ(numbers["width"], 720);
    EXPECT_EQ(numbers["height"], 480);
    EXPECT_EQ(numbers["framerate"], 30);
    EXPECT_EQ(numbers["videocodecid"], 3);
    EXPECT_TRUE(metadata->booleans.at("canSeekToEnd"));
    EXPECT_EQ(metadata->strings.at("metadatacreator"), SimpleFlvWriter::creator());
  }
}

TEST_F(SimpleFlvWriterTest, TagSizesChainAndFileLengthFollowsTheFormula) {
  const std::vector<Bitmap> frames = {patternFrame(100, 70, 1), patternFrame(100, 70, 2),
                                      Bitmap(100, 70, true, 0xFFFFFFFF)};
  const std::string bytes = write(frames, 100, 70, 10, 0.3);
  const ReadFile file = readTags(bytes);
  // The metadata tag comes before the three frames. The length then starts at 13, the 9 header
  // bytes and the first PreviousTagSize, and grows by 11 header bytes, the data and 4 size bytes
  // per tag.
  ASSERT_EQ(file.tags.size(), 4u);
  // The PreviousTagSize before each tag and at the end hold the size of the tag before.
  std::size_t expectedLength = 13;
  for (std::size_t i = 0; i < file.tags.size(); ++i) {
    const FlvTag& tag = file.tags[i];
    EXPECT_EQ(bytes[tag.offset], i == 0 ? 18 : 9);
    EXPECT_EQ(bigEndian(bytes, tag.offset + 1, 3), tag.data.size());
    EXPECT_EQ(bigEndian(bytes, tag.offset + 7, 4), 0u) << "TimestampExtended and StreamID";
    const std::size_t after = tag.offset + 11 + tag.data.size();
    EXPECT_EQ(bigEndian(bytes, after, 4), 11 + tag.data.size());
    expectedLength += 11 + tag.data.size() + 4;
  }
  EXPECT_EQ(bytes.size(), expectedLength);
  EXPECT_EQ(file.closingTagSize, 11 + file.tags.back().data.size());
  EXPECT_EQ(bigEndian(bytes, bytes.size() - 4, 4), file.closingTagSize);
}

TEST_F(SimpleFlvWriterTest, VideoTimestampsAreCutTowardZero) {
  struct Case {
    double fps;
    std::vector<std::uint32_t> timestamps;
  };
  // At 30 frames per second frame 2 is at 66.67 ms and must give 66, not 67. Frame 3 at exactly
  // 100 shows that rounding does not add up: adding 33 three times would give 99.
  for (const Case& c :
       {Case{5, {0, 200, 400, 600, 800, 1000, 1200}}, Case{10, {0, 100, 200, 300, 400, 500, 600}},
        Case{30, {0, 33, 66, 100, 133, 166, 200}}, Case{60, {0, 16, 33, 50, 66, 83, 100}}}) {
    SCOPED_TRACE(c.fps);
    const std::vector<Bitmap> frames(7, Bitmap(16, 16, true));
    const ReadFile file = readTags(write(frames, 16, 16, c.fps, 7 / c.fps));
    std::vector<std::uint32_t> timestamps;
    for (std::size_t i = 1; i < file.tags.size(); ++i) {
      timestamps.push_back(file.tags[i].timestamp);
    }
    EXPECT_EQ(timestamps, c.timestamps);
  }
}

TEST_F(SimpleFlvWriterTest, BlocksCoverThePictureWithNarrowerRightColumnAndLowerTopRow) {
  struct Case {
    int width, height, columns, rows, lastWidth, topHeight;
  };
  // Columns are counted from the left and rows from the bottom, so the remainders fall to the last
  // column and the top row: 1080 = 33 x 32 + 24 gives 34 columns, 720 = 22 x 32 + 16 gives 23
  // rows.
  for (const Case& c : {Case{480, 320, 15, 10, 32, 32}, Case{720, 480, 23, 15, 16, 32},
                        Case{360, 240, 12, 8, 8, 16}, Case{1080, 720, 34, 23, 24, 16}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const ReadFile file =
        readTags(write({patternFrame(c.width, c.height, 3)}, c.width, c.height, 30, 0));
    ASSERT_EQ(file.tags.size(), 2u);
    const std::string& data = file.tags[1].data;
    // The high four bits are frame type 1, a keyframe, the low four codec 3, screen video.
    EXPECT_EQ(static_cast<std::uint8_t>(data[0]), 0x13);
    // The top four bits code the block size as size / 16 - 1, so 32 gives 1; the other twelve hold
    // the picture size. A width of 480 is stored as 0x11E0.
    EXPECT_EQ(bigEndian(data, 1, 2), 0x1000u | c.width);
    EXPECT_EQ(bigEndian(data, 3, 2), 0x1000u | c.height);
    const auto frame = FlvReader::parseScreenVideo(data);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->columns, c.columns);
    EXPECT_EQ(frame->rows, c.rows);
    ASSERT_EQ(frame->blocks.size(), static_cast<std::size_t>(c.columns * c.rows));
    for (int row = 0; row < c.rows; ++row) {
      for (int column = 0; column < c.columns; ++column) {
        const auto& block = frame->blocks[row * c.columns + column];
        // In screen video an empty block means unchanged since the frame before, which a keyframe
        // can't say.
        ASSERT_FALSE(block.empty());
        const int w = column == c.columns - 1 ? c.lastWidth : 32;
        const int h = row == c.rows - 1 ? c.topHeight : 32;
        ASSERT_EQ(inflateBlock(block).size(), static_cast<std::size_t>(w * h * 3))
            << "block " << column << "," << row;
      }
    }
  }
}

// A compressed block of one colour can be used again just where colour and size both match.
// Handing a 32 x 32 stream to the 4 x 6 corner would inflate to 3072 bytes instead of 72. The
// second frame checks blocks that repeat the first.
TEST_F(SimpleFlvWriterTest, BlocksOfOneColourInflateToTheirOwnSize) {
  // Blocks of 32 x 32, 4 x 32, 32 x 6 and 4 x 6 pixels, all of one colour, in two frames.
  const Bitmap frame(100, 70, true, 0xFF102030);
  const ReadFile file = readTags(write({frame, frame}, 100, 70, 30, 0));
  ASSERT_EQ(file.tags.size(), 3u);
  for (std::size_t tag = 1; tag < 3; ++tag) {
    const auto video = FlvReader::parseScreenVideo(file.tags[tag].data);
    ASSERT_TRUE(video);
    ASSERT_EQ(video->blocks.size(), 12u);
    for (int index = 0; index < 12; ++index) {
      // Four columns by three rows: index % 4 == 3 is the right column, index / 4 == 2 the top
      // row.
      const int w = index % 4 == 3 ? 4 : 32;
      const int h = index / 4 == 2 ? 6 : 32;
      std::string expected;
      for (int i = 0; i < w * h; ++i) expected += "\x30\x20\x10";
      EXPECT_TRUE(inflateBlock(video->blocks[index]) == expected) << "block " << index;
    }
  }
}

// A 40 x 40 picture has four blocks. Block 0 covers columns 0 to 31 of picture rows 8 to 39, block
// 3 columns 32 to 39 of rows 0 to 7. Rows run upwards inside a block as well.
TEST_F(SimpleFlvWriterTest, FirstBlockStartsAtBottomLeftAndTopRowEndsTheTopBlocks) {
  const Bitmap frame = patternFrame(40, 40, 9);
  const ReadFile file = readTags(write({frame}, 40, 40, 30, 0));
  const auto video = FlvReader::parseScreenVideo(file.tags.at(1).data);
  ASSERT_TRUE(video);
  auto bgr = [](std::uint32_t pixel) {
    return std::string{static_cast<char>(pixel), static_cast<char>(pixel >> 8),
                       static_cast<char>(pixel >> 16)};
  };
  const std::string first = inflateBlock(video->blocks[0]);
  EXPECT_EQ(first.substr(0, 3), bgr(frame.pixel(0, 39)));
  EXPECT_EQ(first.substr(3, 3), bgr(frame.pixel(1, 39)));
  // One block row is 96 bytes; the next row stored is the one above in the picture.
  EXPECT_EQ(first.substr(32 * 3, 3), bgr(frame.pixel(0, 38)));
  // Top-right block: 8 x 8, its last row is picture row 0.
  const std::string topRight = inflateBlock(video->blocks[3]);
  ASSERT_EQ(topRight.size(), 8u * 8 * 3);
  EXPECT_EQ(topRight.substr(7 * 8 * 3, 3), bgr(frame.pixel(32, 0)));
  EXPECT_EQ(topRight.substr(topRight.size() - 3), bgr(frame.pixel(39, 0)));
}

// The second file differs from the first in size, rate and frame count, so a frame number, tag
// size or block layout carried over from the first would show.
TEST_F(SimpleFlvWriterTest, TwoFilesInARowEachStartAfresh) {
  const std::string first =
      write({patternFrame(64, 64, 1), patternFrame(64, 64, 2)}, 64, 64, 30, 0, "first.flv");
  const std::string second = write({patternFrame(33, 17, 5)}, 33, 17, 10, 0, "second.flv");
  for (const std::string* bytes : {&first, &second}) {
    EXPECT_EQ(bigEndian(*bytes, 9, 4), 0u);
    const ReadFile file = readTags(*bytes);
    ASSERT_GE(file.tags.size(), 2u);
    EXPECT_EQ(file.tags[1].timestamp, 0u);
    EXPECT_EQ(file.closingTagSize, 11 + file.tags.back().data.size());
  }
  EXPECT_EQ(readTags(first).tags.size(), 3u);
  EXPECT_EQ(readTags(second).tags.size(), 2u);
}

TEST_F(SimpleFlvWriterTest, OneWorkerAndManyWorkersWriteTheSameBytes) {
  std::vector<Bitmap> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(patternFrame(360, 250, i));
  // Every block coder and the reuse of blocks of one colour.
  for (int tile : {1, 2, 8, 64, 64}) frames.push_back(tileFrame(360, 250, tile, tile));
  // Level 1 is there for its own choice between literals and a search, which must depend on the
  // block alone and not on which worker codes it.
  for (int level : {1, SimpleFlvWriter::defaultCompressionLevel, 9}) {
    SCOPED_TRACE(level);
    WorkerPool one(1);
    WorkerPool many(4);
    SimpleFlvWriter alone(files, one);
    SimpleFlvWriter spread(files, many);
    alone.setCompressionLevel(level);
    spread.setCompressionLevel(level);
    const std::string single = writeWith(alone, frames, 360, 250, 30, 0.1, "single.flv");
    const std::string parallel = writeWith(spread, frames, 360, 250, 30, 0.1, "parallel.flv");
    // Two files that could not be read would compare equal.
    ASSERT_FALSE(single.empty());
    EXPECT_TRUE(single == parallel);
  }
}

TEST_F(SimpleFlvWriterTest, CompressionLevelIsUsed) {
  Bitmap gradient(200, 100, true);
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x)
      gradient.setPixel(x, y, 0xFF000000 | (x / 10) << 16 | (y / 10) << 8 | 0x40);
  }
  writer.setCompressionLevel(0);
  const std::size_t stored = write({gradient}, 200, 100, 30, 0, "0.flv").size();
  writer.setCompressionLevel(9);
  const std::size_t best = write({gradient}, 200, 100, 30, 0, "9.flv").size();
  // 200 x 100 x 3 is 60000 bytes of pixels. Level 0 stores them and adds the headers on top, so
  // anything smaller means the level was not passed on.
  EXPECT_GT(stored, 200u * 100 * 3);
  EXPECT_LT(best, stored / 4);
}

TEST_F(SimpleFlvWriterTest, RefusesBadSizesAndRatesWithoutMakingAFile) {
  struct Case {
    int width, height;
    double fps;
    const char* mentions;
  };
  VirtualLoop loop;
  // Sizes go from 1 to 4095, the most twelve bits hold, and rates from 0.1 to 1000. NaN fails
  // every ordered comparison, so a test for fps < 0.1 or fps > 1000 would let it in. The rate
  // 1e-300 has to appear in the message as it is and not rounded to 0.
  for (const Case& c :
       {Case{0, 10, 30, "width and height"}, Case{10, 0, 30, "width and height"},
        Case{4096, 10, 30, "4095"}, Case{10, 4096, 30, "4095"}, Case{-1, 10, 30, "width"},
        Case{10, 10, 0, "from 0.1 to 1000"}, Case{10, 10, -5, "from 0.1 to 1000"},
        Case{10, 10, std::nan(""), "from 0.1 to 1000"}, Case{10, 10, 0.09, "from 0.1 to 1000"},
        Case{10, 10, 1e-300, "1e-300 frames per second"}, Case{10, 10, 1000.5, "from 0.1 to 1000"},
        Case{10, 10, INFINITY, "from 0.1 to 1000"}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                 std::to_string(c.fps));
    const auto path = folder / "refused.flv";
    const Status status = writer.createFile(loop, path, c.width, c.height, c.fps);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.error().find(c.mentions), std::string::npos) << status.error();
    // Running the loop gives any work queued in spite of the refusal the chance to make a file.
    loop.runUntilIdle();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(writer.isOpen());
  }
  for (double fps : {0.1, 1000.0}) {
    const Status edge = writer.createFile(loop, folder / "edge.flv", 4095, 1, fps);
    EXPECT_TRUE(edge.ok()) << edge.error();
    EXPECT_TRUE(writer.closeFile({}).ok());
    loop.runUntilIdle();
  }
}

TEST_F(SimpleFlvWriterTest, TimestampsBeyondTwentyFourBitsAreRefusedBeforeAnythingIsWritten) {
  VirtualLoop loop;
  const auto path = folder / "long.flv";
  // At 1 frame per second frame n is at n * 1000 ms: 16778 frames end at 16777000 ms.
  EXPECT_TRUE(SimpleFlvWriter::checkTiming(1, 16778).ok());
  // 16779 seconds at 1 frame per second are 16779 frames, the last at 16778000 ms, past 16777215 =
  // 2^24 - 1.
  const Status tooLong = writer.createFile(loop, path, 8, 8, 1, 16779);
  ASSERT_FALSE(tooLong.ok());
  EXPECT_NE(tooLong.error().find("16779 frames"), std::string::npos) << tooLong.error();
  EXPECT_NE(tooLong.error().find("16777215 ms"), std::string::npos) << tooLong.error();
  // 30 * 1e300 frames fit no integer type, and converting such a double is undefined, so the check
  // has to come before any conversion.
  EXPECT_FALSE(writer.createFile(loop, path, 8, 8, 30, 1e300).ok());
  loop.runUntilIdle();
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));

  // Without a duration the frame that would pass the limit is refused itself: at 0.1 frames
  // per second frame 1677 is at 16770000 ms, frame 1678 would be at 16780000.
  ASSERT_TRUE(writer.createFile(loop, path, 1, 1, 0.1).ok());
  const Bitmap pixel(1, 1, true);
  // These are frames 0 to 1677, the last number that fits; the loop does not run in between.
  for (int n = 0; n < 1678; ++n) save(pixel);
  const Status refused = writer.saveFrame(std::make_shared<Bitmap>(pixel), {});
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("16777215 ms"), std::string::npos) << refused.error();
  // The refused frame does not spoil the file: it closes with the metadata and the 1678 frames
  // before it.
  ASSERT_TRUE(writer.closeFile({}).ok());
  loop.runUntilIdle();
  const ReadFile file = readTags(readBytes(path));
  ASSERT_EQ(file.tags.size(), 1679u);
  EXPECT_EQ(file.tags.back().timestamp, 16770000u);
}

TEST_F(SimpleFlvWriterTest, FramesAndClosingWithoutAnOpenFileAreRefused) {
  bool notified = false;
  const Status saved =
      writer.saveFrame(std::make_shared<Bitmap>(8, 8, true), [&](Status) { notified = true; });
  EXPECT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("createFile"), std::string::npos);
  EXPECT_FALSE(writer.closeFile([&](Status) { notified = true; }).ok());
  EXPECT_FALSE(writer.discardFile([&](Status) { notified = true; }).ok());
  // A refused call drops its callback. No loop is involved here, so it could have run only inside
  // the calls.
  EXPECT_FALSE(notified);
}

TEST_F(SimpleFlvWriterTest, SecondCreateWhileOpenIsRefusedAndKeepsTheFirstFile) {
  VirtualLoop loop;
  ASSERT_TRUE(writer.createFile(loop, folder / "a.flv", 16, 16, 30).ok());
  EXPECT_FALSE(writer.createFile(loop, folder / "b.flv", 16, 16, 30).ok());
  // The refused call must leave the first file's state alone: this frame still goes into a.flv.
  save(Bitmap(16, 16, true));
  std::optional<Status> closed;
  ASSERT_TRUE(writer.closeFile([&](Status result) { closed = result; }).ok());
  loop.runUntilIdle();
  ASSERT_TRUE(closed && closed->ok());
  EXPECT_FALSE(exists(folder / "b.flv"));
  EXPECT_EQ(readTags(readBytes(folder / "a.flv")).tags.size(), 2u);
}

// Until the notice the video lives under its partial name only: a process killed meanwhile
// leaves no cut-off file under the video's name, and the video that was there stays whole.
TEST_F(SimpleFlvWriterTest, TheVideoTakesItsNameOnlyWhenItIsWhole) {
  VirtualLoop loop;
  const auto path = folder / "notice.flv";
  ASSERT_TRUE(files.write(path, "the video the user had").ok());
  ASSERT_TRUE(writer.createFile(loop, path, 64, 64, 30, 0).ok());
  std::optional<Status> saved;
  save(patternFrame(64, 64, 1), [&](Status result) { saved = result; });
  EXPECT_FALSE(saved) << "the notice runs from the loop, not inside saveFrame";
  loop.runUntilIdle();
  ASSERT_TRUE(saved && saved->ok());
  EXPECT_EQ(readBytes(path), "the video the user had");
  EXPECT_TRUE(exists(Files::partialPathOf(path)));

  std::optional<Status> closed;
  std::string atNotice;
  ASSERT_TRUE(writer
                  .closeFile([&](Status result) {
                    closed = result;
                    // Read inside the notice, because an owner may open the video as soon as it is
                    // told: the whole file must have its name by then.
                    atNotice = readBytes(path);
                  })
                  .ok());
  EXPECT_FALSE(closed) << "the notice runs from the loop, not inside closeFile";
  // The writer counts as closed from the call on, before the loop has delivered the result.
  EXPECT_FALSE(writer.isOpen());
  loop.runUntilIdle();
  ASSERT_TRUE(closed);
  EXPECT_TRUE(closed->ok()) << closed->error();
  EXPECT_EQ(readTags(atNotice).tags.size(), 2u);
  EXPECT_FALSE(exists(Files::partialPathOf(path)));
}

TEST_F(SimpleFlvWriterTest, AFileThatCannotBeMadeIsReportedAndLeavesNothing) {
  ASSERT_TRUE(files.write(folder / "plain", "a file, not a folder").ok());
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {folder / "plain" / "video.flv", "plain: Not a directory"},
      {folder.path(), "not a regular file"}};
  for (const auto& [path, mentions] : cases) {
    SCOPED_TRACE(path.string());
    VirtualLoop loop;
    // createFile accepts the path and returns success; the trouble with it is found later and
    // comes with the close notice.
    ASSERT_TRUE(writer.createFile(loop, path, 16, 16, 30).ok());
    std::optional<Status> saved;
    save(Bitmap(16, 16, true), [&](Status result) { saved = result; });
    std::optional<Status> closed;
    ASSERT_TRUE(writer.closeFile([&](Status result) { closed = result; }).ok());
    loop.runUntilIdle();
    // The frame may be coded before the file is found missing; the close always knows.
    ASSERT_TRUE(saved && closed);
    ASSERT_FALSE(closed->ok());
    EXPECT_NE(closed->error().find(mentions), std::string::npos) << closed->error();
    EXPECT_FALSE(writer.isOpen());
  }
  EXPECT_EQ(readBytes(folder / "plain"), "a file, not a folder");
  EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

TEST_F(SimpleFlvWriterTest, FullStorageIsReportedAndKeepsTheEarlierVideo) {
  // The room is for the whole output file. full has to outlive filling, which writes through it,
  // so it is declared first.
  testing::FullFiles full(100 * 1000);
  SimpleFlvWriter filling(full, workers);
  VirtualLoop loop;
  const auto path = folder / "full.flv";
  ASSERT_TRUE(files.write(path, "the video the user had").ok());
  ASSERT_TRUE(filling.createFile(loop, path, 320, 240, 30, 1).ok());
  int failedFrames = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(filling
                    .saveFrame(std::make_shared<Bitmap>(patternFrame(320, 240, i)),
                               [&](Status saved) { failedFrames += saved.ok() ? 0 : 1; })
                    .ok());
    // Running the loop after each frame lets a failed write become known before the next frame is
    // handed over, which saveFrame still takes and reports through its notice.
    loop.runUntilIdle();
  }
  std::optional<Status> closed;
  ASSERT_TRUE(filling.closeFile([&](Status result) { closed = result; }).ok());
  loop.runUntilIdle();
  ASSERT_TRUE(closed);
  // A failed write is still reported at the close, which removes the partial file instead of
  // putting it in the earlier video's place.
  EXPECT_FALSE(closed->ok());
  EXPECT_NE(closed->error().find("No space left on device"), std::string::npos) << closed->error();
  EXPECT_GT(failedFrames, 0) << "a frame after the failed write already reports it";
  EXPECT_EQ(readBytes(path), "the video the user had");
  EXPECT_FALSE(exists(Files::partialPathOf(path)));
}

TEST_F(SimpleFlvWriterTest, DiscardRemovesOnlyItsOwnPartialFile) {
  VirtualLoop loop;
  const auto path = folder / "cancelled.flv";
  ASSERT_TRUE(files.write(path, "the video the user had").ok());
  ASSERT_TRUE(writer.createFile(loop, path, 64, 64, 30, 2).ok());
  save(patternFrame(64, 64, 1));
  std::optional<Status> gone;
  // The loop has not run since createFile, so the discard comes before the frame's notice could.
  // What it removes is the partial file; the older video under the final name has to stay.
  ASSERT_TRUE(writer.discardFile([&](Status result) { gone = result; }).ok());
  loop.runUntilIdle();
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->ok()) << gone->error();
  EXPECT_EQ(readBytes(path), "the video the user had");
  EXPECT_FALSE(exists(Files::partialPathOf(path)));
  // The writer is ready for the next file.
  EXPECT_TRUE(writeVideo(writer, folder / "next.flv", {Bitmap(8, 8, true)}, 8, 8, 30).ok());
}

}  // namespace
}  // namespace kadrel
