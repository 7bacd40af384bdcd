#include <filesystem>
#include <fstream>

#include "format/Png.h"
#include "media/VideoList.h"
#include "platform/TestPatternCamera.h"
#include "preview/PreviewFixture.h"
#include "support/ScopedEnvironment.h"
#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"

namespace kadrel {
namespace {

class RenderTest : public PreviewFixture {
 protected:
  bool has(const std::string& name) { return exists(media(name)); }
  // The folder a sequence is written into until it is complete.
  bool staged(const std::string& folder, const std::string& frame) {
    return exists(Files::partialPathOf(media(folder)) / frame);
  }
  static bool exists(const fs::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
  }
  FlvSummary summary(const std::string& name) {
    std::ifstream in(media(name), std::ios::binary);
    return FlvReader::summarize(in);
  }
  std::string descriptorName(const std::string& name) {
    auto text = files.read(media(name));
    auto record = text ? XmlRecord::parse(*text) : Result<XmlRecord>(text.status());
    return record ? record->value("filename") : "(no descriptor)";
  }
  std::string infoLineTwo() { return view()->captureInfo->getSource().get("lineTwo").text; }
  void expectIdle() {
    PreviewView& screen = *view();
    EXPECT_EQ(screen.nameField().text, PreviewView::kPlaceholder);
    EXPECT_TRUE(screen.nameField().touchable);
    EXPECT_FALSE(screen.progressBar().visible);
    EXPECT_EQ(screen.insideText().text, PreviewView::kRenderText);
    EXPECT_FALSE(screen.renderingModal->visible);
    EXPECT_FALSE(render.busy());
  }
  // Cancels the running file render once it has decoded `frames` images.
  void cancelAfter(int frames) {
    t.loop.post([this, frames] {
      if (!render.busy()) return;
      if (render.renderFrame >= frames) {
        render.cancelRenderHandler();
      } else {
        cancelAfter(frames);
      }
    });
  }
  // What a render told the one that started it, one line per report.
  struct Reports {
    std::vector<std::string> lines;
    RenderListener listener() {
      RenderListener listener;
      listener.started = [this](const RenderStart& start) {
        lines.push_back("started " + start.entry.filename().string() + " of " +
                        std::to_string(start.total));
      };
      listener.progress = [this](const RenderProgress& progress) {
        lines.push_back("frame " + std::to_string(progress.done) + " of " +
                        std::to_string(progress.total) +
                        (progress.frame ? "" : " without picture"));
      };
      listener.ended = [this](const RenderEnd& end) {
        lines.push_back("ended " + end.written.filename().string());
      };
      listener.failed = [this](const RenderStart&, const std::string& message) {
        lines.push_back("failed " + message);
      };
      listener.cancelled = [this](const RenderStart&, const std::string& message) {
        lines.push_back("cancelled " + message);
      };
      return listener;
    }
  };
  RenderRequest libraryRequest(const std::string& name, std::vector<fs::path> frames) {
    RenderRequest request;
    request.mode = RenderMode::VideoOnList;
    request.name = name;
    request.frames = std::move(frames);
    request.entry = media(name);
    return request;
  }
};

TEST_F(RenderTest, AnInMemoryVideoRendersAtThePlaybackPace) {
  PreviewView& screen = openMemory(3);
  screen.changeFPSHandler(10);
  startRender("a");
  EXPECT_EQ(screen.insideText().text, PreviewView::kCancelText);
  EXPECT_EQ(screen.nameField().text, "Rendering as FLV ... ");
  EXPECT_FALSE(screen.nameField().touchable);
  EXPECT_TRUE(screen.progressBar().visible);
  EXPECT_DOUBLE_EQ(screen.progressBar().scaleX, 0);
  EXPECT_TRUE(screen.renderingModal->visible);
  EXPECT_FALSE(tap(t.stage, "loopButton")) << "the cover lets touches through";

  const auto& frames = capture.captureArray.bitmaps;
  for (int k = 1; k <= 2; ++k) {
    t.loop.advance(99.9);
    EXPECT_EQ(feedback(), k == 1 ? "" : "Frame " + std::to_string(k - 1) + " of 3");
    t.loop.advance(0.1);
    EXPECT_EQ(feedback(), "Frame " + std::to_string(k) + " of 3");
    EXPECT_DOUBLE_EQ(screen.progressBar().scaleX, k / 3.0);
    EXPECT_EQ(screen.camBitmap->bitmap, frames[k - 1]);
  }
  // Thumbnail and descriptor come only with the last frame.
  EXPECT_FALSE(has("a.png") || has("a.xml"));
  t.loop.advance(100);
  EXPECT_EQ(feedback(), "Rendering complete");
  EXPECT_EQ(infoLineTwo(), "Saved as a.flv");
  expectIdle();
  const FlvSummary video = summary("a.flv");
  ASSERT_TRUE(video.status.ok()) << video.status.error();
  EXPECT_EQ(video.frameCount, 3u);
  EXPECT_DOUBLE_EQ(video.frameRate, 10);
  EXPECT_DOUBLE_EQ(video.duration, 0.3);
  // A fresh descriptor is the whole template with only the file name filled in.
  EXPECT_EQ(files.read(media("a.xml")).value_or("(no descriptor)"),
            "<KadrelDescriptor>\n"
            "  <filename>a.flv</filename>\n"
            "  <uploadinfo>\n"
            "    <method />\n"
            "    <title />\n"
            "    <description />\n"
            "    <category />\n"
            "    <tags />\n"
            "    <url />\n"
            "  </uploadinfo>\n"
            "  <shareinfo>\n"
            "    <facebook />\n"
            "    <twitter />\n"
            "    <buzz />\n"
            "    <tumblr />\n"
            "    <email />\n"
            "    <sms />\n"
            "  </shareinfo>\n"
            "</KadrelDescriptor>\n");
  const auto thumbnail = png::decode(*files.read(media("a.png")));
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->pixel(0, 0), colourOf(0));
}

TEST_F(RenderTest, NamesCountUpAndOnlyTheVideoNameCounts) {
  ASSERT_TRUE(files.write(media("a") / "capturedFrame1.png", "x").ok());
  ASSERT_TRUE(files.write(media("a.png"), "old thumbnail").ok());
  openDisk(2);
  for (const std::string expected : {"a", "a_1", "a_2"}) {
    startRender("a");
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback(), "Rendering complete");
    EXPECT_TRUE(has(expected + ".flv")) << expected;
    EXPECT_EQ(descriptorName(expected + ".xml"), expected + ".flv");
    EXPECT_TRUE(png::decode(*files.read(media(expected + ".png")))) << expected;
  }
}

TEST_F(RenderTest, ALibraryRenderRunsAtTheSavedRateReportsEachFrameAndOpensNothing) {
  setFps("05");
  const auto frames = writeFrames(media("trip.flv.old"), 3);
  Reports starter;
  Reports bystander;
  const auto heard = render.listen(bystander.listener());
  ASSERT_FALSE(render.renderFileLapse(libraryRequest("trip.flv.old", frames), starter.listener()));
  EXPECT_EQ(starter.lines, std::vector<std::string>{"started trip.flv.old of 3"});
  ASSERT_TRUE(render.running());
  EXPECT_EQ(render.running()->entry, media("trip.flv.old"));
  t.loop.runUntilIdle();

  const std::vector<std::string> expected = {"started trip.flv.old of 3", "frame 1 of 3",
                                             "frame 2 of 3", "frame 3 of 3",
                                             "ended trip.flv.old.flv"};
  EXPECT_EQ(starter.lines, expected);
  EXPECT_EQ(bystander.lines, expected);
  EXPECT_FALSE(render.running());
  render.unlisten(heard);
  EXPECT_EQ(t.nav.activeName(), "StartView") << "the engine opens no screen";
  EXPECT_DOUBLE_EQ(summary("trip.flv.old.flv").frameRate, 5);
  EXPECT_EQ(descriptorName("trip.xml"), "trip.flv.old.flv");
  EXPECT_TRUE(has("trip.png"));
  EXPECT_FALSE(has("trip.flv.old.png"));
}

TEST_F(RenderTest, CancelBeforeTheFirstStepLeavesNothing) {
  struct Case {
    std::string source;
    RenderMode mode;
    std::string ending;
  };
  for (const Case& c : {Case{"memory", RenderMode::Video, "Rendering Canceled"},
                        Case{"memory", RenderMode::Sequence, "Rendering Canceled"},
                        Case{"disk", RenderMode::Video, "Rendering cancelled"}}) {
    SCOPED_TRACE(c.source + (c.mode == RenderMode::Video ? " video" : " sequence"));
    PreviewView& screen = c.source == "memory" ? openMemory(3) : openDisk(3);
    screen.selectRenderMode(c.mode);
    startRender("a");
    ASSERT_TRUE(tap(t.stage, "renderButtonClip"));  // now reading Cancel
    t.loop.advance(1000);
    EXPECT_EQ(feedback(), c.ending);
    expectIdle();
    if (screen.camBitmap) {
      EXPECT_EQ(screen.camBitmap->bitmap, capture.captureArray.bitmaps[0]);
    }
    for (const char* name : {"a.flv", "a", "a.png", "a.xml"}) EXPECT_FALSE(has(name)) << name;
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(RenderTest, CancelDuringARenderDeletesWhatItMade) {
  PreviewView& memory = openMemory(5);
  memory.changeFPSHandler(10);
  memory.selectRenderMode(RenderMode::Sequence);
  startRender("seq");
  t.loop.advance(200);
  ASSERT_TRUE(staged("seq", "capturedFrame2.png"));
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  t.loop.advance(100);
  EXPECT_EQ(feedback(), "Rendering Canceled");
  EXPECT_FALSE(has("seq"));
  EXPECT_FALSE(exists(Files::partialPathOf(media("seq"))));
  expectIdle();

  startRender("vid");
  t.loop.advance(200);
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  t.loop.advance(100);
  EXPECT_EQ(feedback(), "Rendering Canceled");
  EXPECT_FALSE(has("vid.flv"));

  t.nav.popToFirst();
  openDisk(6);
  startRender("disk");
  cancelAfter(3);
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Rendering cancelled");
  expectIdle();
  for (const char* name : {"disk.flv", "disk.png", "disk.xml"}) EXPECT_FALSE(has(name)) << name;
  EXPECT_EQ(files.removePartials(context.appDir), 0) << "a partial file was left";

  Reports reports;
  ASSERT_FALSE(render.renderFileLapse(libraryRequest("list", capture.captureArray.files),
                                      reports.listener()));
  render.cancelRenderHandler();
  t.loop.runUntilIdle();
  EXPECT_EQ(reports.lines,
            (std::vector<std::string>{"started list of 6", "cancelled Rendering cancelled"}));
  EXPECT_FALSE(render.busy());
  EXPECT_FALSE(has("list.flv"));
  EXPECT_EQ(t.nav.activeName(), "PreviewView");
}

TEST_F(RenderTest, AnInMemorySequenceWritesTenFramesASecondAtMost) {
  PreviewView& screen = openMemory(3);
  screen.changeFPSHandler(60);
  ASSERT_TRUE(tap(t.stage, "renderModeSequence"));
  startRender("seq");
  EXPECT_EQ(screen.nameField().text, "Rendering as PNG Sequence ... ");
  t.loop.advance(99);
  EXPECT_FALSE(staged("seq", "capturedFrame1.png"));
  t.loop.advance(1);
  EXPECT_TRUE(staged("seq", "capturedFrame1.png"));
  EXPECT_FALSE(staged("seq", "capturedFrame2.png"));
  EXPECT_FALSE(has("seq")) << "the folder appears only once complete";
  t.loop.advance(200);
  EXPECT_EQ(feedback(), "Rendering complete");
  EXPECT_EQ(infoLineTwo(), "Saved as seq");
  expectIdle();
  EXPECT_EQ(screen.camBitmap->bitmap, capture.captureArray.bitmaps[2]) << "the last frame stays";
  for (std::size_t i = 0; i < 3; ++i) {
    const auto frame =
        png::decode(*files.read(media("seq") / ("capturedFrame" + std::to_string(i + 1) + ".png")));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixel(0, 0), colourOf(i));
  }
  EXPECT_FALSE(has("seq.flv"));
}

TEST_F(RenderTest, LeavingThePreviewDuringAFileRenderOpensThePlayer) {
  setFps("10");
  openDisk(3);
  ASSERT_TRUE(tap(t.stage, "forthFrameButton"));
  startRender("here");
  t.loop.runUntilIdle();
  EXPECT_EQ(t.nav.activeName(), "PreviewView");
  EXPECT_EQ(feedback(), "Rendering complete");
  EXPECT_DOUBLE_EQ(summary("here.flv").frameRate, 60) << "on the preview its choice holds";

  startRender("away");
  ASSERT_TRUE(tap(t.stage, "backButton"));
  t.loop.runUntilIdle();
  ASSERT_EQ(t.nav.activeName(), "PlayerView");
  EXPECT_EQ(t.nav.activeScreen()->data().videoURL, media("away.flv").string());
  EXPECT_EQ(summary("away.flv").frameCount, 3u);
  EXPECT_DOUBLE_EQ(summary("away.flv").frameRate, 10) << "off the preview the saved rate holds";
  EXPECT_TRUE(has("away.png"));
  EXPECT_EQ(descriptorName("away.xml"), "away.flv");
  EXPECT_FALSE(render.busy());
  // The player opens the video.
  ASSERT_TRUE(t.player);
  EXPECT_EQ(t.player->loaded, std::vector<std::filesystem::path>{media("away.flv")});
}

TEST_F(RenderTest, AListSequenceRendersAsAVideoAndThenNeedsANewName) {
  PreviewView& screen = openList("trip", 2);
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  EXPECT_EQ(screen.nameField().text, "Rendering as FLV ... ");
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Rendering complete");
  EXPECT_EQ(summary("trip.flv").frameCount, 2u) << "the folder trip moved the video's name";
  expectIdle();
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  EXPECT_EQ(feedback(), PreviewView::kInvalidNameText);
  t.loop.runUntilIdle();
  EXPECT_FALSE(has("trip_1.flv"));
}

TEST_F(RenderTest, ADiskCaptureAsASequenceIsACopyOfItsFolder) {
  openDisk(3);
  ASSERT_TRUE(tap(t.stage, "renderModeSequence"));
  for (const std::string expected : {"seq", "seq_1"}) {
    startRender("seq");
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback(), "Rendering complete");
    EXPECT_EQ(infoLineTwo(), "Saved as " + expected);
    EXPECT_EQ(view()->nameField().text, PreviewView::kPlaceholder);
    EXPECT_EQ(view()->insideText().text, PreviewView::kRenderText);
    EXPECT_EQ(files.list(media(expected)).size(), 3u) << expected;
    EXPECT_EQ(files.read(media(expected) / "capturedFrame2.png").value_or("missing"),
              files.read(capture.captureArray.files[1]).value_or(""));
  }
  ASSERT_TRUE(files.remove(capture.tempDir).ok());
  startRender("seq");
  EXPECT_EQ(feedback(), "You cannot render this project twice");
  EXPECT_EQ(view()->insideText().text, PreviewView::kRenderText);
  EXPECT_FALSE(has("seq_2"));
}

TEST_F(RenderTest, OnlyOneRenderRunsAtATime) {
  PreviewView& first = openMemory(5);
  first.changeFPSHandler(10);
  startRender("one");
  t.loop.advance(100);
  ASSERT_TRUE(tap(t.stage, "backButton"));
  t.loop.runUntilIdle();

  // A new capture meanwhile does not change what the running render writes.
  PreviewView& second = openMemory(2);
  startRender("two");
  EXPECT_EQ(feedback(), "Another render is still running: wait for it to end or cancel it");
  EXPECT_EQ(second.insideText().text, PreviewView::kRenderText);
  EXPECT_FALSE(second.renderingModal->visible);

  Reports reports;
  const auto refusal = render.renderFileLapse(
      libraryRequest("three", writeFrames(media("three"), 2)), reports.listener());
  ASSERT_TRUE(refusal);
  EXPECT_EQ(Render::refusalText(*refusal),
            "Another render is still running: wait for it to end or cancel it");
  EXPECT_TRUE(reports.lines.empty()) << "a refused render reports nothing";

  t.loop.advance(400);
  EXPECT_FALSE(render.busy());
  EXPECT_EQ(summary("one.flv").frameCount, 5u);
  EXPECT_FALSE(has("two.flv") || has("three.flv"));
  EXPECT_EQ(t.nav.activeName(), "PreviewView") << "an in-memory render ends silently";
  EXPECT_EQ(second.feedback->text,
            "Another render is still running: wait for it to end or cancel it");
}

TEST_F(RenderTest, AFailedWriteOrFrameEndsWithTheCauseAndLeavesNoVideo) {
  struct Case {
    std::string fault;
    std::string named;
  };
  for (const Case& c : {Case{"full storage", "bad.flv"}, Case{"thumbnail", "bad.png"},
                        Case{"descriptor", "bad.xml"}, Case{"frame", "capturedFrame2.png"}}) {
    SCOPED_TRACE(c.fault);
    openDisk(3);
    if (c.fault == "full storage") {
      files.failingExtension = ".flv";
    } else if (c.fault == "frame") {
      ASSERT_TRUE(files.write(capture.captureArray.files[1], "not a picture").ok());
    } else {
      files.failingExtension = c.fault == "thumbnail" ? ".png" : ".xml";
    }
    startRender("bad");
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback().rfind("Rendering failed: ", 0), 0u) << feedback();
    EXPECT_NE(feedback().find(c.named), std::string::npos) << feedback();
    expectIdle();
    for (const char* name : {"bad.flv", "bad.png", "bad.xml"}) EXPECT_FALSE(has(name)) << name;
    EXPECT_EQ(files.removePartials(context.appDir), 0) << "a partial file was left";
    files.failingExtension.clear();
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(RenderTest, ARenderEndsWhenTheWriterLostItsVideo) {
  PreviewView& screen = openMemory(3);
  screen.changeFPSHandler(10);
  startRender("lost");
  t.loop.advance(100);
  // Another user of the shared writer drops the file under the running render.
  ASSERT_TRUE(render.flvWritter.discardFile({}).ok());
  t.loop.advance(100);
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback().rfind("Rendering failed: ", 0), 0u) << feedback();
  expectIdle();
  for (const char* name : {"lost.flv", "lost.png", "lost.xml"}) EXPECT_FALSE(has(name)) << name;
}

TEST_F(RenderTest, AFailedSequenceFrameRemovesTheFolder) {
  PreviewView& screen = openMemory(3);
  screen.selectRenderMode(RenderMode::Sequence);
  files.failingExtension = ".png";
  startRender("seq");
  t.loop.advance(100);
  EXPECT_NE(feedback().find("capturedFrame1.png"), std::string::npos) << feedback();
  expectIdle();
  EXPECT_FALSE(has("seq"));
}

// Frames of the test-pattern camera, captured both ways, decode in FFmpeg with the right count
// and rate.
// With exportMp4 = yes in kadrel.conf an MP4 of the same frames lies beside each FLV; the library
// lists the FLV alone and deleting it takes the MP4 along; a cancel leaves neither.
TEST_F(RenderTest, ExportMp4PutsAnMp4BesideEveryVideo) {
  context.config.set(Config::kExportMp4, "yes");
  PreviewView& memory = openMemory(4);
  memory.changeFPSHandler(10);
  startRender("memory");
  t.loop.advance(4 * 100 + 1);
  t.loop.runUntilIdle();
  ASSERT_EQ(feedback(), "Rendering complete");
  t.nav.popToFirst();
  openDisk(6);
  startRender("disk");
  t.loop.runUntilIdle();
  ASSERT_EQ(feedback(), "Rendering complete");

  for (const auto& [name, frames, rate] :
       {std::tuple{"memory.mp4", "4", "10/1"}, std::tuple{"disk.mp4", "6", "30/1"}}) {
    SCOPED_TRACE(name);
    const auto probe = testing::runCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=codec_name,profile,pix_fmt,avg_frame_rate,nb_read_frames "
        "-of default=noprint_wrappers=1 " +
        testing::quoted(media(name)) + " 2>&1");
    EXPECT_EQ(probe.exitStatus, 0) << probe.output;
    for (const std::string& field :
         {std::string("codec_name=h264"), std::string("profile=High"),
          std::string("pix_fmt=yuv420p"), "avg_frame_rate=" + std::string(rate),
          "nb_read_frames=" + std::string(frames)}) {
      EXPECT_NE(probe.output.find(field), std::string::npos) << field << " in\n" << probe.output;
    }
  }

  VideoList list(context);
  std::vector<std::string> listed;
  for (const auto& entry : list.listVideos()) listed.push_back(entry.name);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"disk.flv", "memory.flv"}));
  ASSERT_TRUE(list.removeEntry(Files::entryOf(media("disk.flv"))).ok());
  EXPECT_FALSE(has("disk.mp4"));
  EXPECT_TRUE(has("memory.mp4"));

  t.nav.popToFirst();
  openDisk(6);
  startRender("gone");
  cancelAfter(3);
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Rendering cancelled");
  EXPECT_FALSE(has("gone.flv"));
  EXPECT_FALSE(has("gone.mp4"));
  EXPECT_EQ(files.removePartials(context.appDir), 0) << "a partial file was left";
}

// The FLV and its MP4 stand or fall together.
TEST_F(RenderTest, AnMp4ThatCannotBeMadeFailsTheRenderAndLeavesNoVideo) {
  context.config.set(Config::kExportMp4, "yes");
  const testing::TempFolder noPlugins;
  struct Case {
    std::string fault;
    std::string says;
  };
  for (const Case& c : {Case{"full storage", "Cannot save " + media("bad.mp4").string()},
                        Case{"no plugin", "MP4 export is not installed"}}) {
    SCOPED_TRACE(c.fault);
    std::optional<ScopedEnvironment> pluginDir;
    if (c.fault == "no plugin") {
      pluginDir.emplace("KADREL_PLUGIN_DIR", noPlugins.path().string());
    } else {
      files.failingExtension = ".mp4";
    }
    openDisk(3);
    startRender("bad");
    t.loop.runUntilIdle();
    EXPECT_EQ(feedback().rfind("Rendering failed: ", 0), 0u) << feedback();
    EXPECT_NE(feedback().find(c.says), std::string::npos) << feedback();
    expectIdle();
    for (const char* name : {"bad.flv", "bad.mp4", "bad.png", "bad.xml"}) {
      EXPECT_FALSE(has(name)) << name;
    }
    EXPECT_EQ(files.removePartials(context.appDir), 0) << "a partial file was left";
    files.failingExtension.clear();
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(RenderTest, CapturedFramesBecomeAVideoThatFfmpegDecodes) {
  TestPatternCamera camera(t.loop);
  ASSERT_TRUE(camera.open(720, 480, 30).ok());
  std::vector<BitmapPtr> bitmaps;
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < 12; ++i) {
    t.loop.advance(1000);
    auto frame = std::make_shared<Bitmap>(*camera.grab(320, 240));
    paths.push_back(media("tmp/tempCaptured_1") /
                    ("capturedFrame" + std::to_string(i + 1) + ".png"));
    ASSERT_TRUE(files.write(paths.back(), png::encode(*frame)).ok());
    bitmaps.push_back(std::move(frame));
  }
  capture.captureArray = FrameList{{}, bitmaps};
  t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:12", "memory"));
  t.loop.runUntilIdle();
  startRender("memory");
  t.loop.advance(12 * 1000.0 / 30 + 1);
  ASSERT_EQ(feedback(), "Rendering complete");
  t.nav.popToFirst();
  capture.captureArray = FrameList{paths, {}};
  t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:12", "disk"));
  t.loop.runUntilIdle();
  startRender("disk");
  t.loop.runUntilIdle();
  ASSERT_EQ(feedback(), "Rendering complete");

  for (const char* name : {"memory.flv", "disk.flv"}) {
    SCOPED_TRACE(name);
    const auto probe = testing::runCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=codec_name,width,height,avg_frame_rate,nb_read_frames "
        "-of default=noprint_wrappers=1 " +
        testing::quoted(media(name)) + " 2>&1");
    EXPECT_EQ(probe.exitStatus, 0) << probe.output;
    for (const char* field : {"codec_name=flashsv", "width=320", "height=240",
                              "avg_frame_rate=30/1", "nb_read_frames=12"}) {
      EXPECT_NE(probe.output.find(field), std::string::npos) << field << " in\n" << probe.output;
    }
  }
  EXPECT_EQ(files.read(media("memory.flv")).value_or("missing"),
            files.read(media("disk.flv")).value_or(""))
      << "the same frames gave different videos";
}

}  // namespace
}  // namespace kadrel
