#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "format/Png.h"
#include "platform/Files.h"
#include "support/VirtualLoop.h"
#include "video/Deflicker.h"
#include "video/FlvReader.h"
#include "video/FlvTestFiles.h"
#include "video/RenderPipeline.h"

namespace kadrel {
namespace {

using testing::patternFrame;
using testing::TempFolder;

class RenderPipelineDeflickerTest : public ::testing::Test {
 protected:
  RenderPipelineDeflickerTest() {
    for (int k = 1; k <= 24; ++k) {
      paths.push_back(folder / ("capturedFrame" + std::to_string(k) + ".png"));
      EXPECT_TRUE(files.write(paths.back(), png::encode(patternFrame(16, 12, k))).ok());
    }
    pipeline.useDeflicker(9);
  }
  RenderPipeline::Listener listener() {
    RenderPipeline::Listener listener;
    listener.frameRate = [] { return 10.0; };
    listener.frameSaved = [this](std::size_t number, const BitmapPtr&) { saved.push_back(number); };
    listener.finished = [this](Status result) { results.push_back(result); };
    listener.stopped = [this] { ++stops; };
    return listener;
  }
  std::vector<std::string> leftIn() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      if (entry.path().extension() != ".png") names.push_back(entry.path().filename().string());
    }
    return names;
  }

  VirtualLoop loop;
  Files files;
  WorkerPool workers{WorkerPool::threadsForBudget(0)};
  SimpleFlvWriter writer{files, workers};
  RenderPipeline pipeline{loop, files, writer, workers};
  TempFolder folder;
  std::vector<std::filesystem::path> paths;
  std::vector<std::size_t> saved;
  std::vector<Status> results;
  int stops = 0;
};

// Stopped (stopRequested) while frames wait for the light of their window and others are being
// read or scaled, or cancelled at once: nothing of it is left and no later notice comes. The next
// render, started from the stop notice while pictures of the cancelled one may still be on their
// way, codes its own.
TEST_F(RenderPipelineDeflickerTest, ACancelledRenderLeavesNothingAndTheNextOneCodesItsOwnFrames) {
  std::vector<Bitmap> expected;
  for (int k = 0; k < 24; ++k) expected.push_back(patternFrame(16, 12, 100 + k));
  std::vector<FrameLight> lights;
  for (const Bitmap& frame : expected) lights.push_back(Deflicker::measure(frame));
  const Deflicker deflicker(lights, 9);
  for (std::size_t k = 0; k < expected.size(); ++k)
    Deflicker::apply(deflicker.gain(k), expected[k]);
  std::vector<std::filesystem::path> others;
  for (int k = 0; k < 24; ++k) {
    others.push_back(folder / ("other" + std::to_string(k) + ".png"));
    ASSERT_TRUE(files.write(others.back(), png::encode(patternFrame(16, 12, 100 + k))).ok());
  }

  for (std::size_t stopAt : {1, 2, 5}) {
    SCOPED_TRACE(stopAt);
    saved.clear();
    results.clear();
    stops = 0;
    std::vector<std::size_t> cut;
    std::vector<std::string> wrong;
    RenderPipeline::Listener next = listener();
    next.frameSaved = [&](std::size_t number, const BitmapPtr& frame) {
      saved.push_back(number);
      if (frame->pixels() != expected[number - 1].pixels()) wrong.push_back(std::to_string(number));
    };
    RenderPipeline::Listener cancelling = listener();
    cancelling.frameSaved = [&](std::size_t number, const BitmapPtr&) { cut.push_back(number); };
    cancelling.stopRequested = [&] { return cut.size() + 1 == stopAt; };
    cancelling.stopped = [&] {
      ++stops;
      EXPECT_TRUE(leftIn().empty());
      pipeline.renderFiles(folder / "whole.flv", others, next);
    };
    pipeline.renderFiles(folder / "cut.flv", paths, cancelling);
    loop.runUntilIdle();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(cut.size(), stopAt - 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok()) << results[0].error();
    EXPECT_EQ(saved.size(), 24u);
    EXPECT_TRUE(std::is_sorted(saved.begin(), saved.end()));
    EXPECT_TRUE(wrong.empty()) << "frames not their own: " << ::testing::PrintToString(wrong);
    EXPECT_EQ(leftIn(), std::vector<std::string>{"whole.flv"});
    std::ifstream in(folder / "whole.flv", std::ios::binary);
    EXPECT_EQ(FlvReader::summarize(in).frameCount, 24u);
    ASSERT_TRUE(files.remove(folder / "whole.flv").ok());
  }

  // A cancel before any picture arrived.
  stops = 0;
  pipeline.renderFiles(folder / "cut.flv", paths, listener());
  pipeline.cancel();
  loop.runUntilIdle();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(pipeline.running());
  EXPECT_TRUE(leftIn().empty());
}

// The owner may cancel from inside the notice of a saved frame (a user's stop handled as the
// frame is shown): the render stops there, with the stop notice and without a result.
TEST_F(RenderPipelineDeflickerTest, ACancelFromTheNoticeOfASavedFrameStopsTheRender) {
  for (int window : {0, 9}) {
    SCOPED_TRACE(window);
    saved.clear();
    results.clear();
    stops = 0;
    pipeline.useDeflicker(window);
    RenderPipeline::Listener cancelling = listener();
    cancelling.frameSaved = [&](std::size_t number, const BitmapPtr&) {
      saved.push_back(number);
      if (number == 3) pipeline.cancel();
    };
    pipeline.renderFiles(folder / "cut.flv", paths, cancelling);
    loop.runUntilIdle();
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(results.empty()) << results.front().error();
    EXPECT_EQ(saved, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_FALSE(pipeline.running());
    EXPECT_TRUE(leftIn().empty());
  }
}

}  // namespace
}  // namespace kadrel
