#include <fstream>
#include <iomanip>
#include <memory>

#include "cli/Command.h"
#include "cli/FileKind.h"
#include "video/FlvReader.h"

namespace kadrel::cli {

namespace {

int info(const std::string& video, Console& console) {
  // A folder has nothing to read, and a FIFO or a device would block or never end.
  if (const std::string kind = nonFileKind(video); !kind.empty()) {
    console.err << "kadrel-cli info: " << video << " is " << kind << ", not a video file.\n";
    return exitFailed;
  }
  std::ifstream in(video, std::ios::binary);
  if (!in) {
    console.err << "kadrel-cli info: cannot open " << video << ". Check the file name.\n";
    return exitFailed;
  }
  const FlvSummary summary = FlvReader::summarize(in);
  if (!summary.status) {
    console.err << "kadrel-cli info: " << video << ": " << summary.status.error() << ".\n";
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

Command infoCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "info", "Shows the picture size, frame rate, frame count and duration of an FLV video.");
  auto video = std::make_shared<std::string>();
  options->add_option("video", *video, "The video to read")->required()->type_name("VIDEO.flv");
  return {options, [video](Console& console) { return info(*video, console); }};
}

}  // namespace kadrel::cli
