#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include "cli/Command.h"
#include "cli/FileKind.h"
#include "cli/Mp4Summary.h"
#include "platform/Translation.h"
#include "platform/VideoDecoderPlugin.h"
#include "video/FlvReader.h"

namespace kadrel::cli {

namespace {

// A folder has nothing to read, and a FIFO or a device would block or never end.
bool refusedAsNoFile(const std::string& video, Console& console) {
  const std::string kind = nonFileKind(video);
  if (kind.empty()) return false;
  console.err << "kadrel-cli info: " << fillIn(tr("{1} is {2}, not a video file."), {video, kind})
              << "\n";
  return true;
}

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
  std::ostringstream first;
  std::ostringstream last;
  first << std::fixed << std::setprecision(3) << times.front();
  last << std::fixed << std::setprecision(3) << times.back();
  console.out << tr("Frames:") << " " << times.size() << "\n"
              << fillIn(tr("Timestamps: {1} s to {2} s"), {first.str(), last.str()}) << "\n";
  if (!frame) {
    console.out << fillIn(tr("First frame that does not decode: {1} ({2})"),
                          {std::to_string(decoded + 1), frame.error()})
                << "\n";
  }
  return frame ? exitOk : exitFailed;
}

int mp4Info(const std::string& video, std::istream& in, Console& console) {
  const Mp4Summary summary = Mp4Summary::read(in);
  if (!summary.status) {
    console.err << "kadrel-cli info: " << video << ": " << summary.status.error() << ".\n";
    return exitFailed;
  }
  const double rate = summary.durationSeconds > 0
                          ? static_cast<double>(summary.frameCount) / summary.durationSeconds
                          : 0;
  console.out << tr("Size:") << " " << summary.width << " x " << summary.height << "\n"
              << tr("Frame rate:") << " " << std::round(rate * 1000) / 1000 << " fps\n"
              << tr("Frames:") << " " << summary.frameCount << "\n"
              << tr("Duration:") << " " << std::fixed << std::setprecision(3)
              << summary.durationSeconds << " s\n";
  return exitOk;
}

int info(const std::string& video, Console& console) {
  std::ifstream in(video, std::ios::binary);
  if (!in) {
    console.err << "kadrel-cli info: "
                << fillIn(tr("cannot open {1}. Check the file name."), {video}) << "\n";
    return exitFailed;
  }
  if (Mp4Summary::startsAsMp4(in)) return mp4Info(video, in, console);
  const FlvSummary summary = FlvReader::summarize(in);
  if (!summary.status) {
    console.err << "kadrel-cli info: " << video << ": " << summary.status.error() << ".\n";
    return exitFailed;
  }
  console.out << tr("Size:") << " " << summary.width << " x " << summary.height << "\n"
              << tr("Frame rate:") << " " << summary.frameRate << " fps\n"
              << tr("Frames:") << " " << summary.frameCount << "\n"
              << tr("Duration:") << " " << std::fixed << std::setprecision(3) << summary.duration
              << " s\n";
  if (!summary.creator.empty()) console.out << tr("Written by:") << " " << summary.creator << "\n";
  return exitOk;
}

}  // namespace

Command infoCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "info",
      tr("Shows the picture size, frame rate, frame count and duration of an FLV or MP4 video."));
  auto video = std::make_shared<std::string>();
  auto frames = std::make_shared<bool>(false);
  options->add_option("video", *video, tr("The video to read"))
      ->required()
      ->type_name("VIDEO.flv|VIDEO.mp4");
  options->add_flag("--frames", *frames,
                    tr("Decode every frame as the player does: the count, the timestamps' range "
                       "and the first frame that does not decode"));
  return {options, [video, frames](Console& console) {
            if (refusedAsNoFile(*video, console)) return exitFailed;
            return *frames ? decodeFrames(*video, console) : info(*video, console);
          }};
}

}  // namespace kadrel::cli
