#pragma once

#include <memory>
#include <string>

#include "video/StagedWriter.h"

namespace kadrel {

// Writes the frames as a folder of PNG pictures named like a capture's (capturedFrame1.png,
// capturedFrame2.png ...), so that the library lists it as a sequence and a render reads it
// back in order. The folder appears under its name only with every picture in it.
class PngSequenceWriter : public StagedWriter {
 public:
  explicit PngSequenceWriter(Files& files) : StagedWriter(files) {}

  static std::string frameName(std::size_t number);
  // zlib level 0 to 9, for the folders created from now on.
  void setCompressionLevel(int level) { level_ = level; }

 protected:
  std::unique_ptr<Stage> makeStage() override;

 private:
  int level_ = 6;
};

}  // namespace kadrel
