#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/Result.h"
#include "video/Deflicker.h"

namespace kadrel {

class WorkerPool;

// The first pass of a deflickered render: decodes every PNG frame on the render's workers and
// keeps only its light, so that memory does not grow with the number of frames (one picture
// per thread at most). Loop thread only; the result comes on the loop.
class LightSurvey {
 public:
  using Done = std::function<void(Result<std::vector<FrameLight>>)>;

  LightSurvey(EventLoop& loop, const Files& files);

  // The light of each frame in order, or the failure of the first frame that cannot be read;
  // decoded on workers, which outlives the survey.
  void measure(WorkerPool& workers, std::vector<std::filesystem::path> frames, Done done);

 private:
  void startMore();
  void measured(std::size_t index, Result<FrameLight> light);

  EventLoop& loop_;
  const Files& files_;
  WorkerPool* workers_ = nullptr;
  std::vector<std::filesystem::path> frames_;
  std::vector<FrameLight> lights_;
  std::size_t started_ = 0;
  std::size_t finished_ = 0;
  bool failed_ = false;
  Done done_;
  Lifetime lifetime_;
};

}  // namespace kadrel
