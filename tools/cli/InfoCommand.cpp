#include <fstream>
#include <iomanip>

#include "cli/Command.h"
#include "video/FlvReader.h"

namespace kadrel::cli {

namespace {

int info(const std::vector<std::string>& args, Console& console) {
  if (args.size() != 1) {
    console.err << "Usage: kadrel-cli info VIDEO.flv\n";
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
  return {"info", "info VIDEO.flv", info};
}

}  // namespace kadrel::cli
