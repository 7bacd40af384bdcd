#include <charconv>
#include <memory>
#include <sstream>

#include "cli/FileKind.h"
#include "cli/FrameList.h"
#include "cli/RenderJob.h"
#include "video/SimpleFlvWriter.h"

namespace kadrel::cli {

namespace {

// Rates a video can be played at.
constexpr double kSlowestFps = 0.1;
constexpr double kFastestFps = 1000;
constexpr int kMostWorkers = 256;

struct RenderArguments {
  RenderJob::Options job;
  int workers = 0;
  int level = SimpleFlvWriter::defaultCompressionLevel;
  std::vector<std::string> inputs;
};

template <typename Number>
std::string fromTo(Number lowest, Number highest) {
  std::ostringstream range;
  range << "from " << lowest << " to " << highest;
  return range.str();
}

// Accepts only a number from lowest to highest written out in full, so NaN, infinities, values
// too small to hold and trailing text are refused.
template <typename Number>
CLI::Validator numberFrom(Number lowest, Number highest, const std::string& what) {
  return valueCheck(
      what + " " + fromTo(lowest, highest), [lowest, highest](const std::string& text) {
        Number value{};
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        return error == std::errc() && stop == end && value >= lowest && value <= highest;
      });
}

// The video goes to a new file or replaces a regular one; a folder, a device node or a FIFO
// named by mistake is never written to or removed.
CLI::Validator videoFileCheck() {
  return CLI::Validator(
      [](std::string& path) -> std::string {
        if (path.empty()) return "needs the name of the video file to write";
        const std::string kind = nonFileKind(path);
        if (kind.empty()) return {};
        return "'" + path + "' is " + kind + ", not a video file; give a file name";
      },
      "");
}

void declare(CLI::App& options, RenderArguments& arguments) {
  options
      .add_option("--fps", arguments.job.fps,
                  "Frames per second of the video, " + fromTo(kSlowestFps, kFastestFps))
      ->check(numberFrom(kSlowestFps, kFastestFps, "a frame rate"))
      ->type_name("RATE")
      ->capture_default_str();
  options
      .add_option("--out", arguments.job.output,
                  "The video to write. An existing file of this name is replaced only when the "
                  "new video is complete; until then, and when the render fails, it stays as "
                  "it was.")
      ->required()
      ->check(videoFileCheck())
      ->type_name("VIDEO.flv");
  options
      .add_option("--workers", arguments.workers,
                  "Coder threads, " + fromTo(1, kMostWorkers) + " (default one per available CPU)")
      ->check(numberFrom(1, kMostWorkers, "a count"))
      ->type_name("N");
  options
      .add_option("--level", arguments.level,
                  "Compression " + fromTo(0, 9) + ": 0 stores, 9 packs smallest")
      ->check(numberFrom(0, 9, "a level"))
      ->type_name("LEVEL")
      ->capture_default_str();
  options
      .add_option("frames", arguments.inputs,
                  "PNG frames in the order given; a folder stands for its PNG files in name "
                  "order, numbers counted by value (capturedFrame2 before capturedFrame10)")
      ->required()
      ->type_name("FRAME.png|FOLDER");
}

bool overwritesAFrame(const RenderArguments& parsed) {
  std::error_code error;
  for (const auto& frame : parsed.job.frames) {
    if (std::filesystem::equivalent(frame, parsed.job.output, error)) return true;
  }
  return false;
}

int render(RenderArguments parsed, Console& console) {
  Status found;
  parsed.job.frames = collectFrames(parsed.inputs, found);
  if (!found) {
    console.err << "kadrel-cli render: " << found.error() << "\n";
    return exitFailed;
  }
  if (overwritesAFrame(parsed)) {
    console.err << "kadrel-cli render: --out names one of the frames; choose another file.\n";
    return exitUsage;
  }
  auto& writer = SimpleFlvWriter::getInstance();
  writer.setWorkerCount(parsed.workers);
  writer.setCompressionLevel(parsed.level);
  const std::size_t count = parsed.job.frames.size();
  const auto output = parsed.job.output;
  RenderJob job(std::move(parsed.job), console);
  if (Status done = job.run(); !done) {
    console.err << "kadrel-cli render: " << done.error() << "\n";
    return exitFailed;
  }
  console.out << "Wrote " << count << " frames to " << output.string() << "\n";
  return exitOk;
}

}  // namespace

Command renderCommand(CLI::App& tool) {
  CLI::App* options =
      tool.add_subcommand("render", "Renders PNG frames into a Screen Video FLV file.");
  auto arguments = std::make_shared<RenderArguments>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return render(*arguments, console); }};
}

}  // namespace kadrel::cli
