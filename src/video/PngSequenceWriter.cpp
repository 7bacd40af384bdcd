#include "video/PngSequenceWriter.h"

#include <algorithm>

#include "format/Png.h"

namespace kadrel {

namespace {

class PngStage : public StagedWriter::Stage {
 public:
  PngStage(Files& files, int level) : files_(files), level_(level) {}

  Status begin(const std::filesystem::path& partial, int width, int height, double) override {
    folder_ = partial;
    width_ = width;
    height_ = height;
    return files_.makeFolder(folder_);
  }
  Status add(const Bitmap& frame) override {
    const std::string name = PngSequenceWriter::frameName(++written_);
    if (frame.width() == width_ && frame.height() == height_) {
      return files_.write(folder_ / name, png::encode(frame, level_));
    }
    return files_.write(folder_ / name, png::encode(fitted(frame), level_));
  }
  Status complete() override { return {}; }

 private:
  // The frame on a black picture of the first frame's size, as the videos show it.
  Bitmap fitted(const Bitmap& frame) const {
    Bitmap canvas(width_, height_, frame.opaque());
    canvas.setTakenAt(frame.takenAt());
    for (int y = 0; y < std::min(height_, frame.height()); ++y) {
      for (int x = 0; x < std::min(width_, frame.width()); ++x) {
        canvas.setPixel(x, y, frame.pixel(x, y));
      }
    }
    return canvas;
  }

  Files& files_;
  int level_;
  std::filesystem::path folder_;
  int width_ = 0;
  int height_ = 0;
  std::size_t written_ = 0;
};

}  // namespace

std::string PngSequenceWriter::frameName(std::size_t number) {
  return "capturedFrame" + std::to_string(number) + ".png";
}

std::unique_ptr<StagedWriter::Stage> PngSequenceWriter::makeStage() {
  return std::make_unique<PngStage>(files_, level_);
}

}  // namespace kadrel
