#pragma once

#include <memory>

#include "platform/VideoEncoder.h"
#include "video/StagedWriter.h"

namespace kadrel {

// Writes MP4 videos (H.264, 4:2:0) through the video plugin's encoder, loaded with the first
// video. An odd width or height is padded by one black column or row (VideoEncoder::codedSide).
class Mp4Writer : public StagedWriter {
 public:
  explicit Mp4Writer(Files& files) : StagedWriter(files) {}

  // For the videos created from now on.
  void setSettings(H264Settings settings) { settings_ = std::move(settings); }

 protected:
  std::unique_ptr<Stage> makeStage() override;

 private:
  H264Settings settings_;
};

}  // namespace kadrel
