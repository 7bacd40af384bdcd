#include <gtest/gtest.h>

#include <sstream>

#include "platform/DecodingVideoPlayer.h"
#include "platform/VideoDecoderPlugin.h"
#include "platform/VideoPlayerFactory.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

using testing::patternFrame;
using testing::quoted;
using testing::readBytes;
using testing::runCommand;
using testing::TempFolder;
using testing::writeVideo;

constexpr int kWidth = 48;
constexpr int kHeight = 32;

std::vector<Bitmap> frames(int count) {
  std::vector<Bitmap> out;
  for (int i = 0; i < count; ++i) out.push_back(patternFrame(kWidth, kHeight, i * 13 + 1));
  return out;
}

std::string bgr(const Bitmap& frame) {
  std::string out;
  for (std::uint32_t p : frame.pixels()) {
    out += {static_cast<char>(p), static_cast<char>(p >> 8), static_cast<char>(p >> 16)};
  }
  return out;
}

// The presentation times FFmpeg reads from the file, in seconds.
std::vector<double> ffprobeTimes(const std::filesystem::path& file) {
  const auto result =
      runCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                 quoted(file));
  EXPECT_EQ(result.exitStatus, 0);
  std::vector<double> times;
  std::istringstream lines(result.output);
  for (double time; lines >> time;) times.push_back(time);
  return times;
}

// What the player showed, and when on the loop.
struct Shown {
  double loopMs;
  double timeSeconds;
  BitmapPtr frame;
};

// Counts the decoder's frames, to see how far ahead of the screen the player decodes.
class CountingDecoder : public VideoDecoder {
 public:
  CountingDecoder(std::unique_ptr<VideoDecoder> inner, int& decoded)
      : inner_(std::move(inner)), decoded_(decoded) {}
  Status open(const std::filesystem::path& path) override { return inner_->open(path); }
  const std::vector<double>& frameTimes() const override { return inner_->frameTimes(); }
  double durationSeconds() const override { return inner_->durationSeconds(); }
  Result<std::optional<VideoFrame>> next() override {
    ++decoded_;
    return inner_->next();
  }
  Status seek(double seconds) override { return inner_->seek(seconds); }

 private:
  std::unique_ptr<VideoDecoder> inner_;
  int& decoded_;
};

class RealPlayer : public ::testing::Test {
 protected:
  RealPlayer()
      : player(loop,
               [this](const std::filesystem::path& path) -> Result<std::unique_ptr<VideoDecoder>> {
                 auto real = VideoDecoderPlugin::open(path);
                 if (!real) return real.status();
                 return std::unique_ptr<VideoDecoder>(
                     std::make_unique<CountingDecoder>(std::move(*real), decoded));
               }) {
    player.onStateChange = [this](PlayerState state) { states.push_back(state); };
    player.onFrame = [this](const BitmapPtr& frame) {
      shown.push_back({loop.now(), player.currentTimeSeconds(), frame});
    };
    player.onTimeChange = [this](double seconds) {
      if (!shown.empty() && shown.back().loopMs == loop.now()) shown.back().timeSeconds = seconds;
    };
  }

  std::filesystem::path video(const std::string& name, int count, double fps) {
    const auto path = folder / name;
    EXPECT_TRUE(writeVideo(path, frames(count), kWidth, kHeight, fps).ok());
    return path;
  }
  // Moves the loop on in display-frame steps until the player is ready again, and checks on
  // every step that it keeps at most two frames decoded beyond the one on screen.
  void playToTheEnd() {
    player.play();
    for (int step = 0; step < 100000 && player.state() == PlayerState::Playing; ++step) {
      loop.advance(1);
      ASSERT_LE(decoded - static_cast<int>(shown.size()), 2) << "at " << loop.now() << " ms";
    }
  }

  TempFolder folder;
  VirtualLoop loop;
  int decoded = 0;
  DecodingVideoPlayer player;
  std::vector<PlayerState> states;
  std::vector<Shown> shown;
};

// The decoder writes new pictures into bitmaps it handed out before once they are let go: one
// still held keeps its pixels, and every picture is whole whichever memory it lands in (an odd
// width too, which the converter's vector code does not divide evenly).
TEST(VideoDecoderFrames, AHeldFrameKeepsItsPixelsWhileLaterFramesReuseMemory) {
  TempFolder folder;
  const auto path = folder / "reuse.flv";
  constexpr int width = 37, height = 23;
  std::vector<Bitmap> source;
  for (int i = 0; i < 12; ++i) source.push_back(patternFrame(width, height, i * 7 + 3));
  ASSERT_TRUE(writeVideo(path, source, width, height, 30).ok());
  auto decoder = VideoDecoderPlugin::open(path);
  ASSERT_TRUE(decoder) << decoder.error();
  auto first = (*decoder)->next();
  ASSERT_TRUE(first && *first);
  const BitmapPtr held = (*first)->bitmap;
  for (std::size_t i = 1; i < source.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    auto frame = (*decoder)->next();
    ASSERT_TRUE(frame && *frame);
    EXPECT_TRUE((*frame)->bitmap->pixels() == source[i].pixels());
  }
  EXPECT_TRUE(held->pixels() == source[0].pixels());
  ASSERT_TRUE((*decoder)->seek(0).ok());
  auto again = (*decoder)->next();
  ASSERT_TRUE(again && *again);
  EXPECT_TRUE((*again)->bitmap->pixels() == source[0].pixels());
}

TEST_F(RealPlayer, PlaysEveryFrameOfOurVideoInOrderAtItsTimestamps) {
  const auto path = video("ten.flv", 10, 30);
  player.load(path);
  EXPECT_EQ(player.state(), PlayerState::Loading);
  loop.runUntilIdle();
  ASSERT_EQ(player.state(), PlayerState::Ready) << player.message();
  EXPECT_NEAR(player.durationSeconds(), 10 / 30.0, 0.001);
  const double startMs = loop.now();
  playToTheEnd();
  EXPECT_EQ(player.state(), PlayerState::Ready);
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), player.durationSeconds());
  EXPECT_EQ(states, (std::vector<PlayerState>{PlayerState::Loading, PlayerState::Ready,
                                              PlayerState::Playing, PlayerState::Ready}));

  const std::vector<double> expectedTimes = ffprobeTimes(path);
  const auto decodedByFfmpeg =
      runCommand("ffmpeg -v error -i " + quoted(path) + " -f rawvideo -pix_fmt bgr24 -").output;
  ASSERT_EQ(expectedTimes.size(), 10u);
  ASSERT_EQ(shown.size(), 10u);
  const std::size_t frameBytes = kWidth * kHeight * 3;
  ASSERT_EQ(decodedByFfmpeg.size(), 10 * frameBytes);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_NEAR(shown[i].timeSeconds, expectedTimes[i], 0.0005);
    // The first frame comes with the load; the others at their own time after play.
    if (i > 0) {
      EXPECT_NEAR(shown[i].loopMs - startMs, expectedTimes[i] * 1000, 1);
    }
    EXPECT_TRUE(bgr(*shown[i].frame) == decodedByFfmpeg.substr(i * frameBytes, frameBytes));
  }
}

TEST_F(RealPlayer, SeeksToTheFrameOnScreenAtThatTimeAndPlaysOnFromThere) {
  const auto path = video("twelve.flv", 12, 10);
  const std::vector<Bitmap> source = frames(12);
  player.load(path);
  loop.runUntilIdle();
  player.play();
  loop.advance(250);
  player.pause();
  EXPECT_EQ(player.state(), PlayerState::Paused);
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), 0.2);
  struct Case {
    double seconds;
    std::size_t frame;
    double reported;
  };
  for (const Case& c : {Case{0.75, 7, 0.75}, Case{0.7, 7, 0.7}, Case{0.05, 0, 0.05},
                        Case{-0.08, 0, 0}, Case{1.15, 11, 1.15}, Case{1.25, 11, 1.2}}) {
    SCOPED_TRACE(c.seconds);
    player.seek(c.seconds);
    loop.runUntilIdle();
    EXPECT_EQ(player.state(), PlayerState::Paused);
    EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), c.reported);
    EXPECT_TRUE(player.frame()->pixels() == source[c.frame].pixels());
  }
  player.seek(0.35);
  loop.runUntilIdle();
  player.play();
  const double playedAt = loop.now();
  loop.advance(49);
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), 0.35);
  loop.advance(1);
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), 0.4) << "the next frame 50 ms after the seek";
  EXPECT_TRUE(player.frame()->pixels() == source[4].pixels());
  loop.advance(849 - (loop.now() - playedAt));
  EXPECT_EQ(player.state(), PlayerState::Playing);
  loop.advance(1);
  EXPECT_EQ(player.state(), PlayerState::Ready) << "the end at 1.2 s";
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), 1.2);
  player.play();
  loop.runUntilIdle();
  EXPECT_EQ(player.state(), PlayerState::Playing);
  EXPECT_TRUE(player.frame()->pixels() == source[0].pixels()) << "play at the end restarts";
}

TEST_F(RealPlayer, AFileCutInTheMiddlePlaysTheFramesItHolds) {
  const auto whole = video("whole.flv", 8, 10);
  const std::string bytes = readBytes(whole);
  const auto cut = folder / "cut.flv";
  // Half of the sixth frame's tag is gone.
  const std::size_t frameTag = (bytes.size() - 200) / 8;
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - frameTag * 5 / 2);
  player.load(cut);
  loop.runUntilIdle();
  ASSERT_EQ(player.state(), PlayerState::Ready) << player.message();
  const double duration = player.durationSeconds();
  EXPECT_GE(duration, 0.5);
  EXPECT_LT(duration, 0.8);
  playToTheEnd();
  EXPECT_EQ(player.state(), PlayerState::Ready);
  EXPECT_DOUBLE_EQ(player.currentTimeSeconds(), duration);
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(std::lround(duration * 10)));
  const std::vector<Bitmap> source = frames(8);
  EXPECT_TRUE(shown.back().frame->pixels() == source[shown.size() - 1].pixels());
}

TEST_F(RealPlayer, FilesItCannotPlayGiveAFailureThatSaysWhy) {
  const auto text = folder / "notes.flv";
  std::ofstream(text) << "these are not the pictures you are looking for";
  // An FLV whose only video tag is H.264 (codec 7).
  const auto other = folder / "other.flv";
  std::string flv("FLV\x01\x01\0\0\0\x09\0\0\0\0", 13);
  flv += std::string("\x09\0\0\x05\0\0\0\0\0\0\0\x17\0\0\0\0\0\0\0\x10", 20);
  std::ofstream(other, std::ios::binary) << flv;
  const auto empty = folder / "empty.flv";
  std::ofstream(empty, std::ios::binary) << std::string("FLV\x01\x01\0\0\0\x09\0\0\0\0", 13);
  struct Case {
    std::filesystem::path path;
    std::string message;
  };
  for (const Case& c : {
           Case{folder / "gone.flv", "There is no video at " + (folder / "gone.flv").string()},
           Case{text, "The video " + text.string() + " cannot be played: it is not an FLV file"},
           Case{other,
                "The video " + other.string() + " cannot be played: its video is not Screen Video"},
           Case{empty,
                "The video " + empty.string() + " cannot be played: it holds no video frames"},
           Case{folder.path(), "There is no video at " + folder.path().string()},
       }) {
    SCOPED_TRACE(c.path);
    player.load(c.path);
    loop.runUntilIdle();
    EXPECT_EQ(player.state(), PlayerState::Failed);
    EXPECT_EQ(player.message(), c.message);
    player.play();
    player.seek(1);
    loop.advance(100);
    EXPECT_EQ(player.state(), PlayerState::Failed) << "a failed player stays failed";
  }
  player.load(video("good.flv", 2, 10));
  loop.runUntilIdle();
  EXPECT_EQ(player.state(), PlayerState::Ready) << "a new load after a failure";
  EXPECT_EQ(player.message(), "");
}

TEST_F(RealPlayer, ClearingOrDestroyingDuringPlaybackStopsEverything) {
  player.load(video("six.flv", 6, 10));
  loop.runUntilIdle();
  player.play();
  loop.advance(120);
  player.clear();
  EXPECT_EQ(player.state(), PlayerState::Empty);
  EXPECT_EQ(player.frame(), nullptr);
  const std::size_t count = shown.size();
  loop.advance(1000);
  EXPECT_EQ(shown.size(), count) << "no frame after clear";

  VirtualLoop other;
  auto made = makeVideoPlayer(other);
  bool notified = false;
  made->onFrame = [&](const BitmapPtr&) { notified = true; };
  made->load(folder / "six.flv");
  made.reset();
  other.runUntilIdle();
  EXPECT_FALSE(notified) << "no notice after the player is gone";
}

}  // namespace
}  // namespace kadrel
