#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "format/Bitmap.h"
#include "format/Png.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"

namespace kadrel {

class Worker;

struct DecodedImage {
  std::filesystem::path path;
  std::shared_ptr<Bitmap> bitmap;
  std::string error;
};

// Decodes PNG files on a background thread, one after the other; each result is delivered on
// the loop. Pictures larger than max are refused. Destroying the decoder waits for the decode
// in progress; decodes not yet started are skipped and results not yet delivered are dropped.
class PngDecoder {
 public:
  // Files are read through files, which must outlive the decoder.
  PngDecoder(EventLoop& loop, const Files& files, png::MaxSize max = {});
  ~PngDecoder();

  void decodeFile(const std::filesystem::path& path, std::function<void(DecodedImage)> done);

 private:
  EventLoop& loop_;
  const Files& files_;
  png::MaxSize max_;
  std::unique_ptr<Worker> worker_;
  Lifetime lifetime_;
};

}  // namespace kadrel
