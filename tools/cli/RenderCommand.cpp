#include <charconv>
#include <optional>

#include "cli/FrameList.h"
#include "cli/RenderJob.h"
#include "video/SimpleFlvWriter.h"

namespace kadrel::cli {

namespace {

constexpr std::string_view usageLine =
    "render --fps N [--workers N] [--level 0-9] --out VIDEO.flv FRAME.png... | FOLDER...";

template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct RenderArguments {
  RenderJob::Options job;
  int workers = 0;
  int level = SimpleFlvWriter::defaultCompressionLevel;
  std::vector<std::string> inputs;
};

// Reads the options; returns an error text for the user, empty when all is well.
std::string parse(const std::vector<std::string>& args, RenderArguments& parsed) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word.rfind("--", 0) != 0) {
      parsed.inputs.push_back(word);
      continue;
    }
    if (i + 1 == args.size()) return word + " needs a value.";
    const std::string& value = args[++i];
    if (word == "--fps") {
      auto fps = parseNumber<double>(value);
      if (!fps || !(*fps > 0) || *fps > 1000)
        return "--fps needs a frame rate above 0, not '" + value + "'.";
      parsed.job.fps = *fps;
    } else if (word == "--workers") {
      auto workers = parseNumber<int>(value);
      if (!workers || *workers < 1 || *workers > 256)
        return "--workers needs a count from 1 to 256, not '" + value + "'.";
      parsed.workers = *workers;
    } else if (word == "--level") {
      auto level = parseNumber<int>(value);
      if (!level || *level < 0 || *level > 9)
        return "--level needs a number from 0 to 9, not '" + value + "'.";
      parsed.level = *level;
    } else if (word == "--out") {
      parsed.job.output = value;
    } else {
      return "unknown option " + word + ".";
    }
  }
  if (parsed.job.output.empty()) return "give the video file to write with --out VIDEO.flv.";
  if (parsed.inputs.empty()) return "give the PNG frames or a folder of them.";
  return {};
}

bool overwritesAFrame(const RenderArguments& parsed) {
  std::error_code error;
  for (const auto& frame : parsed.job.frames) {
    if (std::filesystem::equivalent(frame, parsed.job.output, error)) return true;
  }
  return false;
}

int render(const std::vector<std::string>& args, Console& console) {
  RenderArguments parsed;
  if (std::string problem = parse(args, parsed); !problem.empty()) {
    console.err << "kadrel-cli render: " << problem << "\nUsage: kadrel-cli " << usageLine << "\n";
    return exitUsage;
  }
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
  parsed.job.workers = parsed.workers;
  parsed.job.level = parsed.level;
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

Command renderCommand() {
  return {"render", usageLine, render};
}

}  // namespace kadrel::cli
