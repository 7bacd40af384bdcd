#include "video/Mp4Writer.h"

#include "platform/VideoEncoderPlugin.h"

namespace kadrel {

namespace {

class Mp4Stage : public StagedWriter::Stage {
 public:
  explicit Mp4Stage(H264Settings settings) : settings_(std::move(settings)) {}

  Status begin(const std::filesystem::path& partial, int width, int height,
               double frameRate) override {
    Result<std::unique_ptr<VideoEncoder>> made = VideoEncoderPlugin::make();
    if (!made) return made.status();
    encoder_ = std::move(made).value();
    return encoder_->open(partial, width, height, frameRate, settings_);
  }
  Status add(const Bitmap& frame) override { return encoder_->add(frame); }
  Status complete() override { return encoder_->finish(); }

 private:
  H264Settings settings_;
  std::unique_ptr<VideoEncoder> encoder_;
};

}  // namespace

std::unique_ptr<StagedWriter::Stage> Mp4Writer::makeStage() {
  return std::make_unique<Mp4Stage>(settings_);
}

}  // namespace kadrel
