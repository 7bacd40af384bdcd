#include <fstream>
#include <iomanip>

#include "cli/Command.h"
#include "platform/VideoDecoderPlugin.h"
#include "video/FlvReader.h"

namespace kadrel::cli {

namespace {

// Decodes every frame the way the player does; the first that fails ends the count.
int decodeFrames(const std::string& file, Console& console) {
  Result<std::unique_ptr<VideoDecoder>> decoder = VideoDecoderPlugin::open(file);
  if (!decoder) {
    console.err << "kadrel-cli info: " << decoder.error() << ".\n";
    return exitFailed;
  }
  const std::vector<double>& times = (*decoder)->frameTimes();
  std::size_t decoded = 0;
  Result<std::optional<VideoFrame>> frame = (*decoder)->next();
  for (; frame && *frame; frame = (*decoder)->next()) ++decoded;
  console.out << "Frames: " << times.size() << "\nTimestamps: " << std::fixed
              << std::setprecision(3) << times.front() << " s to " << times.back() << " s\n";
  if (!frame)
    console.out << "First frame that does not decode: " << decoded + 1 << " (" << frame.error()
                << ")\n";
  return frame ? exitOk : exitFailed;
}

int info(const std::vector<std::string>& args, Console& console) {
  if (args.size() == 2 && args[0] == "--frames") return decodeFrames(args[1], console);
  if (args.size() != 1) {
    console.err << "Usage: kadrel-cli info [--frames] VIDEO.flv\n";
    return exitUsage;
  }
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    console.err << "kadrel-cli info: cannot open " << args[0] << ". Check the file name.\n";
    return exitFailed;
  }
  const FlvSummary summary = FlvReader::summarize(in);
  if (!summary.status) {
    console.err << "kadrel-cli info: " << args[0] << ": " << summary.status.error() << ".\n";
    return exitFailed;
  }
  console.out << "Size: " << summary.width << " x " << summary.height << "\n"
              << "Frame rate: " << summary.frameRate << " fps\n"
              << "Frames: " << summary.frameCount << "\n"
              << "Duration: " << std::fixed << std::setprecision(3) << summary.duration << " s\n";
  if (!summary.creator.empty()) console.out << "Written by: " << summary.creator << "\n";
  return exitOk;
}

}  // namespace

Command infoCommand() {
  return {"info", "info [--frames] VIDEO.flv", info};
}

}  // namespace kadrel::cli
