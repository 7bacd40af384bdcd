#include "video/LightSurvey.h"

#include <algorithm>

#include "video/RenderPipeline.h"
#include "video/WorkerPool.h"

namespace kadrel {

LightSurvey::LightSurvey(EventLoop& loop, const Files& files) : loop_(loop), files_(files) {}

LightSurvey::~LightSurvey() = default;

void LightSurvey::measure(int threads, std::vector<std::filesystem::path> frames, Done done) {
  workers_ = std::make_unique<WorkerPool>(std::max(threads, 1));
  frames_ = std::move(frames);
  lights_.assign(frames_.size(), {});
  started_ = finished_ = 0;
  failed_ = false;
  done_ = std::move(done);
  if (frames_.empty()) {
    loop_.post(lifetime_.guard([this] { done_(lights_); }));
    return;
  }
  startMore();
}

void LightSurvey::startMore() {
  const auto parallel = static_cast<std::size_t>(workers_->threads());
  while (!failed_ && started_ < frames_.size() && started_ - finished_ < parallel) {
    const std::size_t index = started_++;
    auto work = std::make_shared<BackgroundWork>(loop_);
    auto done = lifetime_.guard(
        [this, index](Result<FrameLight> light) { measured(index, std::move(light)); });
    workers_->run([&files = files_, path = frames_[index], number = index + 1, work, done] {
      const DecodedImage image = RenderPipeline::decodeFrame(files, path);
      Result<FrameLight> light = image.bitmap
                                     ? Result<FrameLight>(Deflicker::measure(*image.bitmap))
                                     : RenderPipeline::unreadable(number, image);
      work->finish([done, light = std::move(light)]() mutable { done(std::move(light)); });
    });
  }
}

void LightSurvey::measured(std::size_t index, Result<FrameLight> light) {
  ++finished_;
  if (failed_) return;
  if (!light) {
    failed_ = true;
    done_(light.status());
    return;
  }
  lights_[index] = *light;
  if (finished_ == frames_.size()) {
    done_(lights_);
    return;
  }
  startMore();
}

}  // namespace kadrel
