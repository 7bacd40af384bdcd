#include "preview/PreviewFixture.h"

namespace kadrel {
namespace {

class PreviewScreen : public PreviewFixture {
 protected:
  std::string line(const std::string& name) {
    return view()->captureInfo->getSource().get(name).text;
  }
  // The frame-rate buttons in their selected look, first to fourth.
  std::string selectedRates() {
    PreviewView& screen = *view();
    std::string looks;
    for (PanelHost* button : {screen.firstFrameButton, screen.secFrameButton,
                              screen.thirdFrameButton, screen.forthFrameButton}) {
      looks += button->getSource().look == 2 ? '1' : '0';
    }
    return looks;
  }
};

TEST_F(PreviewScreen, ActivationAppliesTheSavedFrameRateAndDescribesTheCapture) {
  struct Case {
    std::string saved;
    int fps;
    std::string selected;
  };
  for (const Case& c : {Case{"05", 5, "1000"}, Case{"10", 10, "0100"}, Case{"30", 30, "0010"},
                        Case{"60", 60, "0001"}, Case{"45", 45, "0001"}}) {
    SCOPED_TRACE("fps " + c.saved);
    setFps(c.saved);
    PreviewView& screen = openMemory(3);
    EXPECT_EQ(screen.name(), "PreviewView");
    EXPECT_EQ(screen.title(), "Preview");
    EXPECT_EQ(screen._fps, c.fps);
    EXPECT_EQ(selectedRates(), c.selected);
    EXPECT_EQ(line("lineOne"), "Captured Frames: 3");
    EXPECT_EQ(line("lineTwo"), "Captured Time: 00:00:05");
    EXPECT_EQ(screen._renderMode, RenderMode::Video);
    EXPECT_EQ(screen.renderModeVideo->getSource().look, 2);
    t.nav.popToFirst();
    t.loop.runUntilIdle();
  }
}

TEST_F(PreviewScreen, ButtonsPickRateLoopAndRenderMode) {
  PreviewView& screen = openMemory(2);
  ASSERT_TRUE(tap(t.stage, "secFrameButton"));
  EXPECT_EQ(screen._fps, 10);
  EXPECT_EQ(selectedRates(), "0100");
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  EXPECT_TRUE(screen._loop);
  EXPECT_EQ(screen.loopButton->getSource().look, 2);
  ASSERT_TRUE(tap(t.stage, "loopButton"));
  EXPECT_FALSE(screen._loop);
  EXPECT_EQ(screen.loopButton->getSource().look, 1);
  ASSERT_TRUE(tap(t.stage, "renderModeSequence"));
  EXPECT_EQ(screen._renderMode, RenderMode::Sequence);
  EXPECT_EQ(screen.renderModeSequence->getSource().look, 2);
  EXPECT_EQ(screen.renderModeVideo->getSource().look, 1);
  ASSERT_TRUE(tap(t.stage, "renderModeVideo"));
  EXPECT_EQ(screen._renderMode, RenderMode::Video);
}

TEST_F(PreviewScreen, FramesFillThePreviewAreaWidthWithTheirAspect) {
  capture.captureArray = FrameList{{}, {std::make_shared<Bitmap>(720, 480, true)}};
  t.nav.push("PreviewView", captureData(capture.captureArray, "00:00:01", "memory"));
  t.loop.runUntilIdle();
  const PreviewView& screen = *view();
  const double width = screen.previewContainer->width;
  EXPECT_DOUBLE_EQ(screen.camBitmap->width, width);
  EXPECT_DOUBLE_EQ(screen.camBitmap->height, width * 480 / 720);
  t.stage.resize(480, 800);
  EXPECT_DOUBLE_EQ(screen.camBitmap->width, width) << "fitting twice changed the size";
}

TEST_F(PreviewScreen, TheNameFieldTakesLettersAndDigitsAndKeepsItsPlaceholder) {
  PreviewView& screen = openMemory(1);
  Part& field = screen.nameField();
  EXPECT_EQ(field.text, "Filename ...");
  ASSERT_TRUE(tap(t.stage, "filenameInput"));
  EXPECT_EQ(field.text, "");
  EXPECT_EQ(screen.filenameInput->getSource().look, 2);
  t.stage.typeText("my trip-2!_Z");
  EXPECT_EQ(field.text, "mytrip2Z");
  t.stage.keyDown(KEY_ENTER);
  EXPECT_EQ(t.stage.focus(), nullptr);
  EXPECT_EQ(screen.filenameInput->getSource().look, 1);
  EXPECT_EQ(field.text, "mytrip2Z");

  ASSERT_TRUE(tap(t.stage, "filenameInput"));
  for (int i = 0; i < 8; ++i) t.stage.keyDown(KEY_BACKSPACE);
  t.stage.keyDown(KEY_ENTER);
  EXPECT_EQ(field.text, "Filename ...");
}

TEST_F(PreviewScreen, RenderRefusesNamesThatAreEmptyOrHoldFilename) {
  PreviewView& screen = openMemory(2);
  for (const std::string name : {"", "MyFilename2", "Filename"}) {
    SCOPED_TRACE("name '" + name + "'");
    screen.feedback->text.clear();
    screen.nameField().text = name;
    ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
    EXPECT_EQ(feedback(), "Please type a valid filename");
    EXPECT_EQ(screen.insideText().text, "Render");
    EXPECT_FALSE(render.busy());
  }
  screen.nameField().text = "Filename ...";
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  EXPECT_EQ(feedback(), "Please type a valid filename");
  t.loop.advance(1000);
  EXPECT_FALSE(files.exists(context.appDir));
}

TEST_F(PreviewScreen, AListSequenceOffersOnlyVideoAndKeepsItsName) {
  PreviewView& screen = openList("trip", 2);
  EXPECT_EQ(line("lineOne"), "Captured Frames: 2");
  EXPECT_DOUBLE_EQ(screen.renderModeSequence->alpha, 0.65);
  EXPECT_EQ(screen.nameField().text, "trip");
  EXPECT_FALSE(tap(t.stage, "renderModeSequence"));
  EXPECT_EQ(screen._renderMode, RenderMode::Video);
  screen.selectRenderMode(RenderMode::Sequence);
  EXPECT_EQ(screen._renderMode, RenderMode::Video);
  ASSERT_TRUE(tap(t.stage, "filenameInput"));
  EXPECT_EQ(screen.nameField().text, "trip") << "focus cleared a real name";
}

TEST_F(PreviewScreen, ACancelReleasedAfterTheRenderEndedDoesNothing) {
  PreviewView& screen = openMemory(3);
  startRender("clip");
  ASSERT_EQ(screen.insideText().text, "Cancel");
  ASSERT_TRUE(pressOn(t.stage, "renderButtonClip"));
  for (int step = 0; step < 100 && render.busy(); ++step) t.loop.advance(100);
  ASSERT_FALSE(render.busy());
  ASSERT_EQ(feedback(), "Rendering complete");
  releaseOn(t.stage, "renderButtonClip");
  t.loop.runUntilIdle();
  EXPECT_EQ(feedback(), "Rendering complete");
  EXPECT_EQ(screen.insideText().text, "Render");
  EXPECT_EQ(screen.nameField().text, "Filename ...");
  EXPECT_FALSE(render.busy());

  // A Render tap after that is a Render tap again.
  ASSERT_TRUE(tap(t.stage, "renderButtonClip"));
  EXPECT_EQ(feedback(), "Please type a valid filename");
}

// The controls and what the render shows, at any stage size: inside the stage, apart from each
// other, and the render's labels whole in the name field.
TEST_F(PreviewScreen, TheRenderingLayoutNeitherOverlapsNorClipsAtAnyStageSize) {
  struct Box {
    std::string name;
    Point topLeft;
    Point bottomRight;
  };
  const auto boxOf = [&](const std::string& name) {
    const Part& part = *findOnStage(t.stage, name);
    return Box{name, part.toStage({0, 0}), part.toStage({part.width, part.height})};
  };
  const auto overlap = [](const Box& a, const Box& b) {
    return a.topLeft.x < b.bottomRight.x && b.topLeft.x < a.bottomRight.x &&
           a.topLeft.y < b.bottomRight.y && b.topLeft.y < a.bottomRight.y;
  };
  const std::vector<std::string> covered = {
      "captureInfo",      "frameRateLabel",    "firstFrameButton", "secFrameButton",
      "thirdFrameButton", "forthFrameButton",  "renderLabel",      "loopButton",
      "renderModeVideo",  "renderModeSequence"};
  const std::vector<std::string> uncovered = {"titleBar", "previewContainer", "feedback",
                                              "filenameInputUI", "renderButtonClip"};
  const struct {
    int width;
    int height;
  } sizes[] = {{480, 800}, {320, 480}, {1080, 1920}, {480, 600}, {800, 480}, {120, 120}};
  for (const RenderMode mode : {RenderMode::Video, RenderMode::Sequence}) {
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(mode == RenderMode::Video ? "video" : "sequence") + " at " +
                   std::to_string(size.width) + " x " + std::to_string(size.height));
      t.stage.resize(size.width, size.height);
      PreviewView& screen = openMemory(3);
      screen.selectRenderMode(mode);
      startRender("clip");
      ASSERT_TRUE(screen.renderingModal->visible);

      std::vector<Box> shown;
      for (const auto& name : uncovered) shown.push_back(boxOf(name));
      shown.push_back(boxOf("renderingModal"));
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_GE(shown[i].topLeft.x, -0.001) << shown[i].name;
        EXPECT_GE(shown[i].topLeft.y, -0.001) << shown[i].name;
        EXPECT_LE(shown[i].bottomRight.x, size.width + 0.001) << shown[i].name;
        EXPECT_LE(shown[i].bottomRight.y, size.height + 0.001) << shown[i].name;
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          EXPECT_FALSE(overlap(shown[i], shown[j])) << shown[i].name << " / " << shown[j].name;
        }
      }
      const Box modal = boxOf("renderingModal");
      for (const auto& name : covered) {
        const Box box = boxOf(name);
        EXPECT_TRUE(box.topLeft.x >= modal.topLeft.x && box.topLeft.y >= modal.topLeft.y &&
                    box.bottomRight.x <= modal.bottomRight.x &&
                    box.bottomRight.y <= modal.bottomRight.y)
            << name << " lies outside the cover";
      }
      EXPECT_EQ(screen.renderingModal->looks.at(0).fill.value_or(0) >> 24, 0xFFu)
          << "the caption shows over the covered controls";

      Part& field = screen.nameField();
      EXPECT_EQ(field.text, mode == RenderMode::Video ? "Rendering as FLV ... "
                                                      : "Rendering as PNG Sequence ... ");
      for (const char* label : {"Rendering as FLV ... ", "Rendering as PNG Sequence ... "}) {
        EXPECT_LE(t.stage.measureText(label, field.fontSize, field.fontFamily, field.bold).x,
                  field.width)
            << label << " is cut";
      }
      render.cancelRenderHandler();
      t.loop.advance(1000);
      t.nav.popToFirst();
      t.loop.runUntilIdle();
    }
  }
}

TEST_F(PreviewScreen, BackGoesHomeAfterACaptureAndToTheLibraryFromIt) {
  openMemory(1);
  ASSERT_TRUE(tap(t.stage, "backButton"));
  t.loop.runUntilIdle();
  EXPECT_EQ(t.nav.activeName(), "StartView");

  openList("trip", 1);
  ASSERT_TRUE(tap(t.stage, "backButton"));
  t.loop.runUntilIdle();
  EXPECT_EQ(t.nav.activeName(), "VideoListView");
}

}  // namespace
}  // namespace kadrel
