/*
 * Drives the capture engine with a clock, a camera and a file store that the tests control, and
 * checks when frames are grabbed, what reaches storage and how a capture ends. A test delivers a
 * picture, starts a capture either on the engine itself or through the record item of the capture
 * screen, and then moves the loop's time forward to the step it is about. Unless a test says
 * otherwise the rig's settings apply: frames on disk, one per 5 seconds, 720x480, no limit. Slow
 * writers, storage limits and stored settings have to be in place before recording starts. Results
 * are read from the engine's counters, the files, the menu texts, the listener reports and the
 * previews that were opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "capture/CaptureRig.h"
#include "format/Png.h"

namespace kadrel {
namespace {

using Values = std::initializer_list<std::pair<const char*, const char*>>;

// A disk capture cut off after ms, as a killed run leaves it: its engine goes without a stop.
void cutOff(CaptureRig& rig, Values values, double ms) {
  // A second engine on the same context and camera stands for the other run, so that rig.capture
  // later meets its files as something it did not start itself.
  auto killed = std::make_unique<Capture>(rig.context, rig.cam);
  killed->startCaptureHandler(rig.settingsWith(values));
  rig.t.loop.advance(ms);
  // Destroying the engine without stopCaptureHandler leaves its record without the end mark. That
  // is what unfinishedCapture goes by, so a stop here would defeat the tests that resume.
  killed.reset();
}

class CaptureTest : public ::testing::Test {
 protected:
  void start(Values values) { rig.start(values); }
  // Records on the capture screen with the stored settings changed.
  void recordOnScreen(Values values) {
    // The settings must be stored before the screen opens, because the menu takes its values when
    // it is built. The picture must be there before the tap, because the first grab happens at
    // once.
    rig.store(values);
    rig.deliver();
    rig.openCaptureView();
    // ASSERT_TRUE leaves this helper but not the test that called it, so a failed tap also shows
    // up in the checks that follow.
    ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  }
  std::string toastText() {
    // Without a message on the stage the text is empty, so a comparison fails with a readable
    // difference instead of crashing on a null part.
    Part* text = findOnStage(rig.t.stage, "messageText");
    return text ? text->text : std::string();
  }
  // Records on the capture screen with room for that many frame files.
  void recordWithRoomFor(int frameFiles) {
    // The limit is set before the tap, so the first frame already counts against it. Zero makes
    // that first write fail, and -1, used further down, lifts the limit.
    rig.files.writesLeft = frameFiles;
    rig.deliver();
    rig.openCaptureView();
    tap(rig.t.stage, "captureRecordClip");
    // Finishes the write of the first frame while the clock stays where it is, so a following
    // advance(5000) lands exactly on the second frame.
    rig.t.loop.runUntilIdle();
  }

  // GoogleTest builds a new fixture for each test, so folders, counters and the clock start fresh
  // and folder numbers begin at 1 again.
  CaptureRig rig;
};

TEST_F(CaptureTest, FirstFrameAtOnceThenOnePerIntervalCountedFromTheStep) {
  // Encoding and writing a frame take 700 ms: the next frame is due 5000 ms after the file of
  // the last one was written, not 5000 ms after its step began.
  rig.capture.writer = std::make_unique<SlowWriter>(rig.t.loop, rig.files, 700);
  rig.deliver();
  start({});
  EXPECT_EQ(rig.t.camera.grabs, 1);
  EXPECT_EQ(rig.capture.captureFrames, 0) << "the frame is still on its way to storage";
  rig.t.loop.advance(700);
  EXPECT_EQ(rig.capture.captureFrames, 1);
  EXPECT_TRUE(std::filesystem::exists(rig.frame(1, 1)));
  // The first file was stored at 700 ms, so the second grab is due at 5700. This advance ends at
  // 5699; counting from the start of the step would have grabbed at 5000 already.
  rig.t.loop.advance(4999);
  EXPECT_EQ(rig.t.camera.grabs, 1);
  rig.t.loop.advance(1);
  EXPECT_EQ(rig.t.camera.grabs, 2);
  EXPECT_EQ(rig.capture.captureFrames, 1);
  rig.t.loop.advance(700);
  EXPECT_EQ(rig.capture.captureFrames, 2);
  // The second file is stored at 6400 ms, which puts the third grab at 11400. The write time adds
  // up over the capture, and two writes do not overlap.
  rig.t.loop.advance(4999);
  EXPECT_EQ(rig.t.camera.grabs, 2);
  rig.t.loop.advance(1);
  EXPECT_EQ(rig.t.camera.grabs, 3);
  EXPECT_TRUE(rig.capture.running());
}

TEST_F(CaptureTest, AStopWhileAFrameIsWrittenKeepsItAndReportsOnceItIsStored) {
  rig.capture.writer = std::make_unique<SlowWriter>(rig.t.loop, rig.files, 700);
  CaptureLog log(rig.capture);
  rig.deliver();
  start({});
  // At 300 ms the write still needs 400 more. The stop ends the running state at once, but the
  // report has to wait for the file, or a listener would be told of a capture whose last frame is
  // missing.
  rig.t.loop.advance(300);
  rig.capture.stopCaptureHandler();
  EXPECT_FALSE(rig.capture.running());
  EXPECT_TRUE(log.stops.empty());
  rig.t.loop.advance(400);
  // An empty text is the report of an ordinary stop; a failure carries its message here.
  EXPECT_EQ(log.stops, std::vector<std::string>{""});
  ASSERT_EQ(rig.capture.captureArray.files.size(), 1u);
  EXPECT_TRUE(png::decode(*rig.files.read(rig.frame(1, 1))));
  // Four more intervals would fit into this time. The unchanged counts show that the end of the
  // write neither plans another step nor reports the stop twice.
  rig.t.loop.advance(20000);
  EXPECT_EQ(rig.t.camera.grabs, 1);
  EXPECT_EQ(log.stops.size(), 1u);
}

TEST_F(CaptureTest, IntervalInMinutes) {
  rig.deliver();
  // The leading zero of "01" must not matter: it means one minute, 60000 ms. With the memory
  // method a frame is counted without waiting for a file, so the counts change exactly on the
  // interval.
  start({{"captureMethod", "memory"}, {"captureEvery", "01"}, {"timeScale", "minutes"}});
  rig.t.loop.advance(59999);
  EXPECT_EQ(rig.capture.captureFrames, 1);
  rig.t.loop.advance(1);
  EXPECT_EQ(rig.capture.captureFrames, 2);

  // The longest interval the settings hold is past what 32 bits of milliseconds count.
  start({{"captureMethod", "memory"}, {"captureEvery", "99999"}, {"timeScale", "minutes"}});
  // The product is 5999940000, above the 4294967295 that 32 bits hold. The LL suffix makes the
  // multiplication itself run in 64 bits; in int it would overflow before the comparison.
  EXPECT_EQ(rig.capture.captureTimerRatio, 99999LL * 60000);
}

TEST_F(CaptureTest, AGrabWithoutPictureCostsAWholeInterval) {
  start({{"captureMethod", "memory"}});
  EXPECT_EQ(rig.capture.captureFrames, 0);
  rig.t.loop.advance(1000);
  // The grab at 0 ms found no picture. The one that arrives at 1000 ms is not taken early: the
  // next step stays at 5000 ms, which the two advances below approach from 4999.
  rig.deliver();
  rig.t.loop.advance(3999);
  EXPECT_EQ(rig.capture.captureFrames, 0);
  rig.t.loop.advance(1);
  EXPECT_EQ(rig.capture.captureFrames, 1);
}

TEST_F(CaptureTest, IntervalBelowOneTickStillCaptures) {
  rig.deliver();
  start({{"captureMethod", "memory"}, {"captureEvery", "0"}});
  // An interval of zero must neither stall the timer nor make it spin. Four frames by 300 ms fit
  // one at once and then one per 100 ms.
  rig.t.loop.advance(300);
  EXPECT_EQ(rig.capture.captureFrames, 4);
}

TEST_F(CaptureTest, FrameLimitStoresExactlyThatManyAndOpensThePreview) {
  recordOnScreen({{"limitMode", "frame"}, {"limitValue", "3"}});
  rig.t.loop.advance(60000);
  EXPECT_EQ(rig.capture.captureFrames, 3);
  // The arguments of frame are the folder number and the frame number, so this is
  // capturedFrame4.png in tempCaptured_1. A limit tested after the grab instead of before the next
  // one would leave it behind.
  EXPECT_FALSE(std::filesystem::exists(rig.frame(1, 4)));
  ASSERT_EQ(rig.previews.size(), 1u);
  // Three frames at 5 second steps fall on 0, 5000 and 10000 ms. The preview opens with the third
  // one and does not wait for a step that finds the limit reached.
  EXPECT_DOUBLE_EQ(rig.previewTimes[0], 10000);
  EXPECT_EQ(rig.previews[0].imagesArray.size(), 3u);
  EXPECT_EQ(rig.previews[0].captureMethod, "disk");
  EXPECT_EQ(rig.t.nav.activeName(), "PreviewView");
  EXPECT_FALSE(rig.capture.running());
}

TEST_F(CaptureTest, EmptyFrameLimitStoresOneFrameAndNoElapsedTime) {
  recordOnScreen({{"limitMode", "frame"}, {"limitValue", ""}, {"captureMethod", "memory"}});
  // No time has passed since the tap. A memory frame is stored within the start itself, and an
  // empty limit counts as reached by the first frame, so the preview is open already.
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_EQ(rig.previews[0].imagesArray.size(), 1u);
  EXPECT_EQ(rig.previews[0].captureMethod, "memory");
  // The time stays unset rather than "00:00", because the capture ended before any elapsed time
  // was shown.
  EXPECT_FALSE(rig.previews[0].totalTime.has_value());
}

TEST_F(CaptureTest, TimeLimitStopsOnTheFirstDisplayFrameWithTheWholeSeconds) {
  rig.store({{"limitMode", "time"}, {"limitValue", "10"}});
  rig.deliver();
  rig.openCaptureView();
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  rig.t.loop.advance(9990);
  // Seconds are cut off, not rounded: 9990 ms still reads 00:09.
  EXPECT_EQ(rig.itemText("captureRecordClip"), "00:09 of 00:10");
  EXPECT_TRUE(rig.previews.empty());
  rig.t.loop.advance(100);
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_GE(rig.previewTimes[0], 10000);
  // The time limit is tested per display frame. At 30 frames a second the stop can come up to 33.3
  // ms after the tenth second; the extra 0.01 covers floating point error.
  EXPECT_LT(rig.previewTimes[0], 10000 + 1000 / 30.0 + 0.01);
  // The text is taken from the moment of the stop, because the item goes back to "Record"
  // afterwards.
  EXPECT_EQ(rig.recordTextAtStop, "00:10 of 00:10");
  EXPECT_EQ(rig.previews[0].totalTime, "00:10");
}

TEST_F(CaptureTest, ElapsedTimeTexts) {
  // The cases sit on both sides of each change of form. Hours appear from 3600 seconds on, as in
  // 3725 = 1 h 2 min 5 s, and they neither wrap at a day nor stop at two digits: 360000 seconds
  // are 100 hours.
  const std::vector<std::pair<long long, std::string>> cases = {
      {0, "00:00"},       {9, "00:09"},       {75, "01:15"},        {3599, "59:59"},
      {3600, "01:00:00"}, {3725, "01:02:05"}, {360000, "100:00:00"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(Capture::formatElapsed(seconds), text) << seconds;
  }
}

TEST_F(CaptureTest, DiskFramesGoToTheFirstFreeNumberedFolder) {
  struct Case {
    std::vector<int> existing;
    int expected;
  };
  // With folders 1 and 3 present the gap at 2 is filled; taking the highest number plus one would
  // give 4.
  for (const Case& c : std::vector<Case>{{{}, 1}, {{1, 2}, 3}, {{1, 3}, 2}}) {
    // A rig per case keeps the folders of one case from taking numbers in the next.
    CaptureRig local;
    for (int n : c.existing) {
      std::filesystem::create_directories(local.tmp() / ("tempCaptured_" + std::to_string(n)));
    }
    local.deliver();
    local.start({{"limitMode", "frame"}, {"limitValue", "3"}});
    local.t.loop.advance(10000);
    const auto folder = local.tmp() / ("tempCaptured_" + std::to_string(c.expected));
    EXPECT_EQ(local.capture.tempDir, folder);
    EXPECT_EQ(local.capture.tmpNumber, c.expected);
    ASSERT_EQ(local.capture.captureArray.files.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
      const auto file = folder / ("capturedFrame" + std::to_string(k) + ".png");
      // File names count from 1 and the array from 0, and both must keep the order of capture,
      // since the preview gets its frames from this array.
      EXPECT_EQ(local.capture.captureArray.files[k - 1], file);
      EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    // Beside the folder, what a continued capture needs; the capture ended.
    const auto record = local.files.read(Capture::recordPathOf(folder));
    ASSERT_TRUE(record) << record.error();
    const auto parsed = XmlRecord::parse(*record);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->value("limitValue"), "3");
    EXPECT_EQ(parsed->value("ended"), "yes");
  }
}

TEST_F(CaptureTest, DiskFramesArePngFilesOfTheResolutionAndOnlyOneBitmapIsHeld) {
  // A picture of one colour keeps its value when it is scaled up to 1080x720, so a single pixel is
  // enough to check the colour after encoding.
  rig.t.camera.deliver(Bitmap(720, 480, true, 0xFF204080));
  start({{"resolution", "1080x720"}});
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.capture.captureArray.files.size(), 1u);
  EXPECT_TRUE(rig.capture.captureArray.bitmaps.empty());
  // Once the file is stored the grabbed bitmap is released. A disk capture can then run for a long
  // time without its memory growing with the number of frames.
  EXPECT_EQ(rig.cam.camBitData, nullptr);
  const auto bytes = rig.files.read(rig.capture.captureArray.files[0]);
  ASSERT_TRUE(bytes);
  const auto picture = png::decode(*bytes);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width(), 1080);
  EXPECT_EQ(picture->height(), 720);
  EXPECT_TRUE(picture->opaque());
  EXPECT_EQ(picture->pixel(500, 300), 0xFF204080u);
}

TEST_F(CaptureTest, FrameFilesDecodeInFfmpegPixelForPixel) {
  // Reads the file with a foreign decoder, since an error shared by the project's own encoder and
  // decoder would cancel out in a round trip. A machine without ffmpeg skips the test instead of
  // failing it.
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg";
  Bitmap scene(90, 60, true);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 90; ++x) {
      // Red depends on the column, green on the row and blue on both, so swapped channels, a
      // mirrored picture or a shifted row cannot pass. Pixel (3, 2) gets red 111, green 106 and
      // blue 1.
      scene.setPixel(x, y, 0xFF000000u | (x * 37 % 256) << 16 | (y * 53 % 256) << 8 | (x ^ y));
    }
  }
  rig.t.camera.deliver(scene);
  start({{"resolution", "360x240"}, {"limitMode", "frame"}, {"limitValue", "1"}});
  rig.t.loop.runUntilIdle();
  ASSERT_EQ(rig.capture.captureArray.files.size(), 1u);
  const auto raw = rig.t.dir.path() / "frame.rgb";
  const std::string command = "ffmpeg -v error -y -i '" +
                              rig.capture.captureArray.files[0].string() +
                              "' -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto decoded = rig.files.read(raw);
  // The delivered scene has not changed, so a second grab of the same size gives the scaled pixels
  // that the file should hold.
  const Bitmap expected = *rig.t.camera.grab(360, 240);
  ASSERT_TRUE(decoded);
  // rgb24 has three bytes per pixel and no padding at the row ends: 360 * 240 * 3 = 259200. This
  // check also keeps the loop below inside the buffer.
  ASSERT_EQ(decoded->size(), 360u * 240 * 3);
  for (std::size_t i = 0; i < expected.pixels().size(); ++i) {
    const std::uint32_t p = expected.pixels()[i];
    // The bytes must be read as unsigned: where char is signed, a value above 127 would turn
    // negative and fill the higher bits of the combined number.
    const auto* rgb = reinterpret_cast<const unsigned char*>(decoded->data() + i * 3);
    // The mask drops alpha, which rgb24 does not carry.
    ASSERT_EQ(p & 0xFFFFFF, static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]))
        << "pixel " << i;
  }
}

TEST_F(CaptureTest, ANewResolutionReplacesTheSurface) {
  ASSERT_EQ(rig.cam.camVid->width(), 720);
  rig.deliver();
  // The surface has to be replaced before the first grab, which happens inside this call.
  // Otherwise the first of the two frames checked below would still have the old size.
  start({{"resolution", "1080x720"}, {"captureMethod", "memory"}});
  EXPECT_EQ(rig.cam.camVid->width(), 1080);
  EXPECT_EQ(rig.cam.camVid->height(), 720);
  rig.t.loop.advance(5000);
  ASSERT_EQ(rig.capture.captureArray.bitmaps.size(), 2u);
  for (const auto& frame : rig.capture.captureArray.bitmaps) {
    EXPECT_EQ(frame->width(), 1080);
    EXPECT_EQ(frame->height(), 720);
  }
}

TEST_F(CaptureTest, StopBeforeAnyPictureGoesHome) {
  rig.openCaptureView();
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  // No picture was delivered, so the steps at 0, 5 and 10 seconds all come away empty.
  rig.t.loop.advance(12000);
  EXPECT_EQ(rig.capture.captureFrames, 0);
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  rig.t.loop.runUntilIdle();
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.names(), std::vector<std::string>{"StartView"});
  // A capture without frames leaves neither a folder nor a record, so number 1 stays free and a
  // later run finds nothing to continue.
  EXPECT_FALSE(std::filesystem::exists(rig.folder(1)));
  EXPECT_FALSE(std::filesystem::exists(Capture::recordPathOf(rig.folder(1))));
}

TEST_F(CaptureTest, StopWhenIdleDoesNothing) {
  rig.openCaptureView();
  // With no capture running, the stop must not reach the screen as a report, which would move it
  // on to the preview or home.
  rig.capture.stopCaptureHandler();
  EXPECT_EQ(rig.t.nav.activeName(), "CaptureView");
}

TEST_F(CaptureTest, ProgressTextsInTheCaptureMenu) {
  // Free space is shown in units of 2^20 bytes with the rest dropped, so the extra 99999 bytes
  // must not change the 1234.
  rig.files.freeBytes = (1234ull << 20) + 99999;
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.runUntilIdle();
  EXPECT_EQ(rig.itemText("captureFramesClip"), "1 frame captured");
  EXPECT_EQ(rig.itemText("captureDiskClip"), "1234 Mb free");
  // The 40 ms beyond the interval leave room for one display frame, about 33 ms, after the second
  // grab. The elapsed text changes on display frames.
  rig.t.loop.advance(5040);
  EXPECT_EQ(rig.itemText("captureFramesClip"), "2 frames captured");
  EXPECT_EQ(rig.itemText("captureRecordClip"), "00:05");
  rig.capture.stopCaptureHandler();

  CaptureRig framed;
  framed.store({{"limitMode", "frame"}, {"limitValue", "05"}, {"captureMethod", "memory"}});
  framed.deliver();
  framed.openCaptureView();
  tap(framed.t.stage, "captureRecordClip");
  framed.t.loop.advance(5000);
  // The limit appears as it was stored, with its leading zero, although it is compared as a
  // number.
  EXPECT_EQ(framed.itemText("captureFramesClip"), "2 of 05 Frames");
  EXPECT_EQ(framed.itemText("captureDiskClip"), "Memory");
}

TEST_F(CaptureTest, WhileTheCameraIsAwayAFrameComesFromItsLastPictureOnlyIfThatIsYounger) {
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.runUntilIdle();
  Part& notice = rig.view->captureMenuUI->getSource().get("captureNoticeClip");
  rig.t.loop.advance(2000);
  EXPECT_FALSE(notice.visible);
  rig.t.camera.away = true;
  // The clock stands at 2000 ms here. pictureTime is when the camera's last picture was taken, and
  // the age of that picture decides at each step whether it may still serve as a frame.
  rig.t.camera.pictureTime = 2000;
  rig.t.loop.advance(100);
  EXPECT_TRUE(notice.visible);
  EXPECT_EQ(notice.get("itemText").text, "Camera lost, reconnecting …");

  // 2000 + 100 + 2900 puts the step at 5000 ms. The picture is 3000 ms old, less than the interval
  // of 5000, so it is stored although the camera is away.
  rig.t.loop.advance(2900);
  EXPECT_EQ(rig.capture.captureFrames, 2) << "at 5 s the picture is 3 s old";
  EXPECT_EQ(rig.capture.skippedFrames, 0);
  // Using the picture again at 10000 ms would repeat a frame already stored. The step is counted
  // as skipped, and the frame count stays as it is.
  rig.t.loop.advance(5000);
  EXPECT_EQ(rig.capture.captureFrames, 2) << "at 10 s it is 8 s old";
  EXPECT_EQ(rig.capture.skippedFrames, 1);
  EXPECT_EQ(notice.get("itemText").text, "Camera lost, reconnecting … 1 frame skipped");
  EXPECT_EQ(rig.itemText("captureFramesClip"), "2 frames captured");
  // At the step at 15000 ms this picture is exactly 5000 ms old. The comparison is strict, so
  // equal age is not young enough.
  rig.t.camera.pictureTime = 10000;
  rig.t.loop.advance(5000);
  EXPECT_EQ(rig.capture.skippedFrames, 2) << "a picture exactly an interval old is skipped";
  EXPECT_EQ(notice.get("itemText").text, "Camera lost, reconnecting … 2 frames skipped");

  rig.t.camera.away = false;
  rig.t.camera.pictureTime = 16000;
  // The notice goes as soon as the camera is back, at 16000 ms, but the next frame waits for the
  // regular step at 20000. The skips so far stay counted.
  rig.t.loop.advance(1000);
  EXPECT_FALSE(notice.visible);
  rig.t.loop.advance(4000);
  EXPECT_EQ(rig.capture.captureFrames, 3);
  EXPECT_EQ(rig.capture.skippedFrames, 2);
  rig.capture.stopCaptureHandler();
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_EQ(rig.previews[0].imagesArray.files.size(), 3u);

  rig.start({});
  EXPECT_EQ(rig.capture.skippedFrames, 0) << "a new capture counts afresh";
}

TEST_F(CaptureTest, StorageFullStopsKeepsTheWrittenFramesAndSaysSo) {
  recordWithRoomFor(2);
  // The frames at 0 and 5000 ms use up the room, and the write at 10000 ms fails.
  rig.t.loop.advance(10000);
  EXPECT_FALSE(rig.capture.running());
  EXPECT_EQ(rig.capture.captureFrames, 2);
  EXPECT_FALSE(std::filesystem::exists(rig.capture.tempDir / "capturedFrame3.png"));
  // removePartials returns how many files it removed. Zero means that the failed write had already
  // cleaned up after itself.
  EXPECT_EQ(rig.files.removePartials(rig.capture.tempDir), 0);
  const std::string message =
      "Storage full (No space left on device): capture stopped after 2 frames";
  EXPECT_EQ(toastText(), message);
  ASSERT_NE(rig.liveView(), nullptr);
  EXPECT_EQ(rig.itemText("captureNoticeClip"), message);
  EXPECT_TRUE(rig.view->find("captureNoticeClip")->visible);

  // The notice stays on the capture screen for 4 seconds, then the preview opens with what was
  // stored. No further write is tried in between.
  rig.t.loop.advance(4000);
  EXPECT_EQ(rig.capture.captureFrames, 2);
  EXPECT_FALSE(std::filesystem::exists(rig.capture.tempDir / "capturedFrame3.png"));
  ASSERT_EQ(rig.previews.size(), 1u);
  ASSERT_EQ(rig.previews[0].imagesArray.files.size(), 2u);
  for (const auto& file : rig.previews[0].imagesArray.files) {
    EXPECT_TRUE(png::decode(*rig.files.read(file))) << file;
  }
}

TEST_F(CaptureTest, StorageFullOnTheFirstFrameGoesHome) {
  recordWithRoomFor(0);
  EXPECT_EQ(toastText(), "Storage full (No space left on device): capture stopped after 0 frames");
  // The notice lasts as long as after a later failure, but with no stored frame there is nothing
  // to preview, so the screen goes home.
  rig.t.loop.advance(4000);
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.names(), std::vector<std::string>{"StartView"});
}

TEST_F(CaptureTest, AFailedWriteSaysTheSystemsReasonAndLeavesNoEmptyFolder) {
  struct Case {
    std::string reason;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {"Read-only file system",
            "Cannot save frames (Read-only file system): capture stopped after 0 frames"},
           {"No such file or directory",
            "Cannot save frames (No such file or directory): capture stopped after 0 frames"},
           {"No space left on device",
            "Storage full (No space left on device): capture stopped after 0 frames"}}) {
    CaptureRig local;
    CaptureLog log(local.capture);
    // No free space either way: only the reason tells a full storage.
    local.files.writesLeft = 0;
    local.files.reason = c.reason;
    local.deliver();
    local.start({});
    local.t.loop.runUntilIdle();
    // The failure is reported once. The system's reason chooses the opening words and is repeated
    // in brackets, so the message tells a full disk from a folder that cannot be written.
    EXPECT_EQ(log.stops, std::vector<std::string>{c.message});
    // With no frame stored, the folder and the record go as well. A record left behind would keep
    // describing a capture that has nothing to show.
    EXPECT_FALSE(std::filesystem::exists(local.folder(1))) << c.reason;
    EXPECT_FALSE(std::filesystem::exists(Capture::recordPathOf(local.folder(1)))) << c.reason;
  }
}

TEST_F(CaptureTest, LeavingDuringTheNoticeCancelsTheMoveOn) {
  recordWithRoomFor(1);
  rig.t.loop.advance(5000);
  ASSERT_FALSE(rig.capture.running());
  tap(rig.t.stage, "captureCancelClip");
  // The move to the preview was due within this time. If leaving did not cancel it, the preview
  // would open on top of the start screen.
  rig.t.loop.advance(4000);
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.names(), std::vector<std::string>{"StartView"});
}

TEST_F(CaptureTest, TheMenuDuringTheNoticeCannotChangeTheStoppedCapture) {
  recordWithRoomFor(1);
  rig.t.loop.advance(5000);
  ASSERT_FALSE(rig.capture.running());
  // The stopped capture gave the menu back at once: the record item starts anew.
  EXPECT_EQ(rig.view->find("captureRecordClip")->get("itemText").text, "Record");
  // Look 1 is the idle record button; look 2 shows while recording.
  EXPECT_EQ(rig.view->find("recordInsideClip")->look, 1);
  tap(rig.t.stage, "captureDiskClip");
  // The panel needs this time to slide open before its option can be tapped.
  rig.t.loop.advance(350);
  ASSERT_TRUE(tap(rig.t.stage, "captureMemoryOption"));
  rig.t.loop.advance(4000);
  ASSERT_EQ(rig.previews.size(), 1u);
  // The preview must get the method the capture ran with. Taking "memory" from the menu would make
  // it look for bitmaps where there is one file.
  EXPECT_EQ(rig.previews[0].captureMethod, "disk");
  EXPECT_EQ(rig.previews[0].imagesArray.files.size(), 1u);
}

TEST_F(CaptureTest, RecordingAgainAfterTheNoticeHidesItAndStaysOnTheNewCapture) {
  recordWithRoomFor(1);
  rig.t.loop.advance(5000);
  ASSERT_TRUE(rig.view->find("captureNoticeClip")->visible);
  // Without this the new capture would fail on its first frame and raise a notice of its own.
  rig.files.writesLeft = -1;
  ASSERT_TRUE(tap(rig.t.stage, "captureRecordClip"));
  EXPECT_TRUE(rig.capture.running());
  EXPECT_FALSE(rig.view->find("captureNoticeClip")->visible);
  // The old notice would have moved the screen on after 4000 ms. A new start has to drop that
  // timer, or the running capture would lose its screen.
  rig.t.loop.advance(4000 + 1000);
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.activeName(), "CaptureView");
}

TEST_F(CaptureTest, RemovedFolderStopsTheCapture) {
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.advance(5000);
  const std::string folder = rig.capture.tempDir.string();
  // Frames 1 and 2 are stored at this point. The loss is found by the step at 10000 ms, which must
  // end the capture rather than make the folder again with a gap in its frames.
  std::filesystem::remove_all(folder);
  rig.t.loop.advance(5000);
  EXPECT_FALSE(rig.capture.running());
  EXPECT_EQ(toastText(),
            "The capture folder " + folder + " was removed: capture stopped after 2 frames");
  // Two frames were counted, but their files are gone. Going home shows that the count alone does
  // not decide whether a preview opens.
  rig.t.loop.advance(4000);
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.activeName(), "StartView");
}

TEST_F(CaptureTest, MemoryModeStopsAtItsBound) {
  // One frame takes 1382400 bytes at 4 bytes per pixel.
  const std::uint64_t frameBytes = 720 * 480 * 4;
  // Half of what is available may hold frames: two and a half frames' worth.
  rig.capture.availableMemory = [frameBytes] {
    return std::optional<std::uint64_t>(frameBytes * 5);
  };
  rig.deliver();
  rig.openCaptureView();
  tap(rig.t.stage, "captureDiskClip");
  rig.t.loop.advance(300);
  ASSERT_TRUE(tap(rig.t.stage, "captureMemoryOption"));
  tap(rig.t.stage, "captureRecordClip");
  rig.t.loop.advance(10000);
  EXPECT_FALSE(rig.capture.running());
  // The bound is 3456000 bytes. Two frames take 2764800 and a third would bring the sum to
  // 4147200, so the capture stops before holding it.
  EXPECT_EQ(rig.capture.captureArray.bitmaps.size(), 2u);
  EXPECT_EQ(toastText(), "Memory full: capture stopped after 2 frames");
  rig.t.loop.advance(4000);
  ASSERT_EQ(rig.previews.size(), 1u);
  EXPECT_EQ(rig.previews[0].imagesArray.bitmaps.size(), 2u);
  EXPECT_EQ(rig.previews[0].captureMethod, "memory");
}

TEST_F(CaptureTest, TheEngineReportsToItsListenersAndDrawsNothing) {
  // The log has to listen before the start, or the start report would be missed.
  CaptureLog log(rig.capture);
  rig.deliver();
  start({{"limitMode", "frame"}, {"limitValue", "2"}});
  rig.t.loop.advance(6000);
  EXPECT_EQ(log.starts, 1);
  ASSERT_EQ(log.frames.size(), 2u);
  EXPECT_EQ(log.frames[1].frames, 2);
  EXPECT_EQ(log.frames[1].file, rig.frame(1, 2));
  EXPECT_DOUBLE_EQ(log.frames[1].elapsedMs, 5000);
  EXPECT_EQ(log.frames[1].framesText, "2 of 2 Frames");
  EXPECT_EQ(log.frames[1].storageText, "7168 Mb free");
  ASSERT_FALSE(log.elapsed.empty());
  // The frame at 5000 ms reaches the limit and ends the capture before a display frame can report
  // the fifth second.
  EXPECT_EQ(log.elapsed.back(), "00:04");
  EXPECT_EQ(log.stops, std::vector<std::string>{""});
  EXPECT_TRUE(rig.previews.empty());
  EXPECT_EQ(rig.t.nav.activeName(), "StartView");

  rig.files.writesLeft = 0;
  start({});
  rig.t.loop.runUntilIdle();
  EXPECT_EQ(log.stops.back(),
            "Storage full (No space left on device): capture stopped after 0 frames");
  // The toast belongs to the capture screen, which is not open here. The engine hands its message
  // to the listeners and leaves the drawing to them.
  EXPECT_EQ(findOnStage(rig.t.stage, "messageText"), nullptr);

  rig.capture.unlisten(log.id);
  rig.files.writesLeft = -1;
  start({{"limitMode", "frame"}, {"limitValue", "1"}});
  rig.t.loop.runUntilIdle();
  // The third capture ran and ended without reaching the log, so the counts stay at the two
  // captures before unlisten.
  EXPECT_EQ(log.starts, 2);
  EXPECT_EQ(log.stops.size(), 2u);
}

TEST_F(CaptureTest, AListenerThatLeavesWhileReportedIsNotCalledAgain) {
  // The callback holds this variable by reference, because the id is known only once listen has
  // returned, after the callback was built.
  Capture::ListenerId first = 0;
  int firstCalls = 0;
  int secondCalls = 0;
  CaptureListener leaving;
  leaving.frameStored = [&](const CaptureProgress&) {
    ++firstCalls;
    // This changes the set of listeners while the engine is going through it. The report in
    // progress must neither touch the removed entry nor pass over the one after it.
    rig.capture.unlisten(first);
  };
  first = rig.capture.listen(std::move(leaving));
  CaptureListener staying;
  staying.frameStored = [&](const CaptureProgress&) { ++secondCalls; };
  const auto second = rig.capture.listen(std::move(staying));
  rig.deliver();
  start({{"captureMethod", "memory"}});
  rig.t.loop.advance(5000);
  EXPECT_EQ(firstCalls, 1);
  // The staying listener gets both frames, including the one during which its neighbour left.
  EXPECT_EQ(secondCalls, 2);
  rig.capture.unlisten(second);
}

TEST_F(CaptureTest, ANewStartBeginsAfresh) {
  rig.deliver();
  start({{"captureMethod", "memory"}});
  rig.t.loop.advance(5000);
  // Starts over a running capture without a stop. The earlier bitmaps, count and timer must all
  // go, or memory frames would mix with the files.
  start({{"limitMode", "frame"}, {"limitValue", "1"}});
  rig.t.loop.runUntilIdle();
  EXPECT_EQ(rig.capture.captureFrames, 1);
  EXPECT_TRUE(rig.capture.captureArray.bitmaps.empty());
  EXPECT_EQ(rig.capture.captureArray.files.size(), 1u);
  rig.t.loop.advance(20000);
  // Two grabs belong to the first capture, at 0 and 5000 ms, and one to the second. A timer left
  // over from the first would have added more within these 20 seconds.
  EXPECT_EQ(rig.t.camera.grabs, 3);
}

TEST_F(CaptureTest, AResumedCaptureGoesOnAfterItsLastWholeFrameWithItsOwnSettings) {
  rig.deliver();
  // At one frame per 2 seconds, 4000 ms give the frames at 0, 2000 and 4000 ms: three of the five
  // allowed.
  cutOff(rig,
         {{"captureEvery", "2"},
          {"resolution", "360x240"},
          {"limitMode", "frame"},
          {"limitValue", "5"}},
         4000);
  ASSERT_TRUE(std::filesystem::exists(rig.frame(1, 3)));
  // What a cut-off write can leave: a partial file, and an empty frame from an older writer.
  std::ofstream(Files::partialPathOf(rig.frame(1, 4))) << "cut";
  std::ofstream{rig.frame(1, 4)};

  CaptureLog log(rig.capture);
  ASSERT_EQ(rig.capture.unfinishedCapture(), rig.folder(1));
  // Frame 4 exists as an empty file. Counting files by name would continue at 5 and leave a hole
  // in the sequence, so the resume has to replace it with a whole picture.
  ASSERT_TRUE(rig.capture.resumeCaptureHandler(rig.folder(1)).ok());
  rig.t.loop.runUntilIdle();
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(rig.capture.captureFrames, 4);
  // The three frames found on disk enter the count but are not reported again, so a listener sees
  // just the new one.
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(log.frames[0].file, rig.frame(1, 4));
  EXPECT_EQ(log.frames[0].framesText, "4 of 5 Frames");
  rig.t.loop.advance(40);
  EXPECT_EQ(log.elapsed.front(), "00:06") << "three frames, one per 2 s, came before";
  // Together with the 40 ms above this is one interval of 2 seconds. Frame 5 is stored and ends
  // the capture, because the limit includes the frames from before the cut.
  rig.t.loop.advance(1960);
  EXPECT_EQ(log.stops, std::vector<std::string>{""});

  ASSERT_EQ(rig.capture.captureArray.files.size(), 5u);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(rig.capture.captureArray.files[k - 1], rig.frame(1, k));
    const auto picture = png::decode(*rig.files.read(rig.frame(1, k)));
    ASSERT_TRUE(picture) << k;
    // The size comes from the capture's own record: the rig's settings say 720x480, and using them
    // would change the picture size within one sequence.
    EXPECT_EQ(picture->width(), 360);
    EXPECT_EQ(picture->height(), 240);
  }
  EXPECT_EQ(rig.files.removePartials(rig.folder(1)), 0);
  EXPECT_EQ(XmlRecord::parse(*rig.files.read(Capture::recordPathOf(rig.folder(1))))->value("ended"),
            "yes");
  EXPECT_FALSE(rig.capture.unfinishedCapture());
}

TEST_F(CaptureTest, TheUnfinishedCaptureIsTheLatestOneWithFramesThatAnotherRunLeft) {
  rig.deliver();
  // 100 ms are enough for the frame taken at once, so folder 1 holds one whole frame and an
  // unfinished record.
  cutOff(rig, {}, 100);
  // Cut off before its first frame: a record and an empty folder.
  rig.t.camera.picture.reset();
  cutOff(rig, {}, 100);
  ASSERT_TRUE(rig.files.makeFolder(rig.folder(2)).ok());
  rig.deliver();
  {
    Capture ended(rig.context, rig.cam);
    // This capture reaches its limit and ends itself before it is destroyed, so its record is
    // marked as ended, unlike those that cutOff leaves.
    ended.startCaptureHandler(rig.settingsWith({{"limitMode", "frame"}, {"limitValue", "1"}}));
    rig.t.loop.runUntilIdle();
  }
  ASSERT_TRUE(std::filesystem::exists(rig.frame(3, 1)));
  // Folder 3 ended properly and folder 2 has no frame, so the search has to go back past both.
  EXPECT_EQ(rig.capture.unfinishedCapture(), rig.folder(1));

  cutOff(rig, {}, 100);
  EXPECT_EQ(rig.capture.unfinishedCapture(), rig.folder(4));
  ASSERT_TRUE(rig.capture.resumeCaptureHandler(rig.folder(4)).ok());
  // Folder 1 is still unfinished and has a frame, yet it is not offered: once the latest capture
  // belongs to this run, the search does not fall back to an older one.
  EXPECT_EQ(rig.capture.unfinishedCapture(), std::nullopt) << "the last capture is this run's";
  rig.capture.stopCaptureHandler();
  rig.t.loop.runUntilIdle();
  EXPECT_EQ(rig.capture.unfinishedCapture(), std::nullopt);
}

TEST_F(CaptureTest, ACaptureWithoutItsRecordCannotBeResumed) {
  // With no record at all the system's reason is passed on. A record that exists but cannot be
  // parsed gets its own message below, and in neither case may the engine be left running.
  EXPECT_EQ(rig.capture.resumeCaptureHandler(rig.folder(9)).error(),
            "Cannot continue tempCaptured_9: No such file or directory");
  ASSERT_TRUE(rig.files.write(Capture::recordPathOf(rig.folder(9)), "not a record").ok());
  EXPECT_EQ(rig.capture.resumeCaptureHandler(rig.folder(9)).error(),
            "Cannot continue tempCaptured_9: its record is damaged");
  EXPECT_FALSE(rig.capture.running());
}

}  // namespace
}  // namespace kadrel
