#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/Result.h"
#include "video/Deflicker.h"

namespace kadrel {

class WorkerPool;

// The first pass of a deflickered render: decodes every PNG frame on threads of its own (the
// render, which has not begun, leaves it the whole budget) and keeps only its light, so that
// memory does not grow with the number of frames (one picture per thread at most). Loop thread
// only; the result comes on the loop.
class LightSurvey {
 public:
  using Done = std::function<void(Result<std::vector<FrameLight>>)>;

  LightSurvey(EventLoop& loop, const Files& files);
  ~LightSurvey();

  // The light of each frame in order, or the failure of the first frame that cannot be read;
  // decoded on threads threads of its own. Once per survey.
  void measure(int threads, std::vector<std::filesystem::path> frames, Done done);

 private:
  void startMore();
  void measured(std::size_t index, Result<FrameLight> light);

  EventLoop& loop_;
  const Files& files_;
  std::unique_ptr<WorkerPool> workers_;
  std::vector<std::filesystem::path> frames_;
  std::vector<FrameLight> lights_;
  std::size_t started_ = 0;
  std::size_t finished_ = 0;
  bool failed_ = false;
  Done done_;
  Lifetime lifetime_;
};

}  // namespace kadrel
