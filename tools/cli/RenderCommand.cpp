#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/CommonOptions.h"
#include "cli/FileKind.h"
#include "cli/FrameList.h"
#include "cli/MirroredFrames.h"
#include "cli/RenderJob.h"
#include "platform/Translation.h"
#include "platform/VideoEncoder.h"
#include "video/Deflicker.h"
#include "video/SimpleFlvWriter.h"
#include "video/TimeStamp.h"

namespace kadrel::cli {

namespace {

constexpr int kMostWorkers = 256;
// A rolling mean needs a neighbour; more than this many frames evens out a day's light.
constexpr int kFewestDeflickerFrames = 2;
constexpr int kMostDeflickerFrames = 10000;

struct FormatName {
  const char* name;
  RenderJob::Format format;
};
constexpr FormatName kFormats[] = {{"flv", RenderJob::Format::Flv},
                                   {"mp4", RenderJob::Format::Mp4},
                                   {"png-sequence", RenderJob::Format::PngSequence}};

// The speed presets of the H.264 encoder, fastest first.
constexpr const char* kPresets[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                    "medium",    "slow",      "slower",   "veryslow", "placebo"};

std::string presetList() {
  std::string list;
  for (const char* preset : kPresets) list += (list.empty() ? "" : ", ") + std::string(preset);
  return list;
}

bool readPreset(const std::string& text, std::string& preset) {
  const bool known =
      std::find(std::begin(kPresets), std::end(kPresets), text) != std::end(kPresets);
  if (known) preset = text;
  return known;
}

struct RenderArguments {
  RenderJob::Options job;
  int workers = 0;
  int level = SimpleFlvWriter::defaultCompressionLevel;
  std::vector<std::string> inputs;
};

bool readFormat(const std::string& text, RenderJob::Format& format) {
  for (const FormatName& known : kFormats) {
    if (text == known.name) {
      format = known.format;
      return true;
    }
  }
  return false;
}

void readOutput(const std::string& path, RenderArguments& arguments) {
  if (path.empty()) refuseUse(tr("--out needs the name of the video file to write"));
  arguments.job.output = path;
}

// Why the output cannot be written, or nothing. A video goes to a new file or replaces a regular
// one; a folder, a device node or a FIFO named by mistake is never written to or removed. A PNG
// sequence goes into a folder of its own, which it never merges into one that exists.
std::string outputRefusal(const RenderArguments& parsed) {
  const std::string path = parsed.job.output.string();
  // The folder is the user's to choose: a mistyped one is not made.
  const std::filesystem::path folder = parsed.job.output.parent_path();
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    const bool exists = std::filesystem::exists(folder);
    return fillIn(exists ? tr("--out '{1}': {2} is not a folder.")
                         : tr("--out '{1}': {2}: the folder does not exist."),
                  {path, folder.string()});
  }
  if (parsed.job.format == RenderJob::Format::PngSequence) {
    if (!std::filesystem::exists(parsed.job.output)) return "";
    return fillIn(tr("--out '{1}' exists; a PNG sequence goes into a new folder."), {path});
  }
  const std::string kind = nonFileKind(parsed.job.output);
  if (kind.empty()) return "";
  return fillIn(tr("--out '{1}' is {2}, not a video file; give a file name."), {path, kind});
}

// Folders of frames brought back from object stores for one render, removed after it.
class FetchedFrames {
 public:
  FetchedFrames() = default;
  ~FetchedFrames() {
    std::error_code ignored;
    for (const auto& folder : folders_) std::filesystem::remove_all(folder, ignored);
  }
  FetchedFrames(const FetchedFrames&) = delete;
  FetchedFrames& operator=(const FetchedFrames&) = delete;

  // Each s3:// input becomes the folder its frames were brought back into.
  Status replaceMirrors(std::vector<std::string>& inputs) {
    for (std::string& input : inputs) {
      if (!input.starts_with("s3://")) continue;
      std::string folder =
          (std::filesystem::temp_directory_path() / "kadrel-mirrored-XXXXXX").string();
      if (!::mkdtemp(folder.data())) {
        return Status::failure("No folder for the frames of the mirror could be made in " +
                               std::filesystem::temp_directory_path().string());
      }
      folders_.emplace_back(folder);
      Result<std::size_t> fetched = fetchMirroredFrames(input, folder);
      if (!fetched) return fetched.status();
      input = folder;
    }
    return {};
  }

 private:
  std::vector<std::filesystem::path> folders_;
};

void declare(CLI::App& options, RenderArguments& arguments) {
  addFrameRate(
      options, arguments.job.fps,
      fillIn(tr("Frames per second of the video, {1}"), {fromTo(kSlowestFps, kFastestFps)}));
  options
      .add_option_function<std::string>(
          "--out", [&arguments](const std::string& path) { readOutput(path, arguments); },
          tr("The video to write, or for png-sequence the new folder. An existing file of this "
             "name is replaced only when the new video is complete; until then, and when the "
             "render fails, it stays as it was."))
      ->required()
      ->type_name("OUTPUT");
  addRead(
      options, "--workers", fillIn(tr("a count {1}"), {fromTo(1, kMostWorkers)}),
      [&arguments](const std::string& text) {
        return readNumber(text, 1, kMostWorkers, arguments.workers);
      },
      fillIn(tr("Coder threads, {1} (default one per available CPU)"), {fromTo(1, kMostWorkers)}))
      ->type_name("N");
  addRead(
      options, "--level", fillIn(tr("a level {1}"), {fromTo(0, 9)}),
      [&arguments](const std::string& text) { return readNumber(text, 0, 9, arguments.level); },
      fillIn(tr("Compression {1}: 0 stores, 9 packs smallest"), {fromTo(0, 9)}))
      ->type_name("LEVEL")
      ->default_str(shown(arguments.level));
  addRead(
      options, "--format", tr("flv, mp4 or png-sequence"),
      [&arguments](const std::string& text) { return readFormat(text, arguments.job.format); },
      tr("flv: Screen Video, every frame whole; mp4: H.264 that browsers and phones play; "
         "png-sequence: a folder of PNG frames"))
      ->type_name("FORMAT")
      ->default_str("flv");
  addRead(
      options, "--crf",
      fillIn(tr("a quality {1}"), {fromTo(H264Settings::kMinCrf, H264Settings::kMaxCrf)}),
      [&arguments](const std::string& text) {
        return readNumber(text, H264Settings::kMinCrf, H264Settings::kMaxCrf,
                          arguments.job.h264.crf);
      },
      fillIn(tr("MP4 quality {1}: 0 is the finest, higher values make smaller files"),
             {fromTo(H264Settings::kMinCrf, H264Settings::kMaxCrf)}))
      ->type_name("CRF")
      ->default_str(shown(H264Settings::kDefaultCrf));
  addRead(
      options, "--preset", fillIn(tr("one of {1}"), {presetList()}),
      [&arguments](const std::string& text) { return readPreset(text, arguments.job.h264.preset); },
      tr("MP4 encoder speed preset, from ultrafast (largest file) to veryslow (smallest)"))
      ->type_name("PRESET")
      ->default_str(H264Settings::kDefaultPreset);
  addRead(
      options, "--deflicker",
      fillIn(tr("a frame count {1}"), {fromTo(kFewestDeflickerFrames, kMostDeflickerFrames)}),
      [&arguments](const std::string& text) {
        if (text.empty()) {
          arguments.job.deflickerWindow = Deflicker::kDefaultWindow;
          return true;
        }
        return readNumber(text, kFewestDeflickerFrames, kMostDeflickerFrames,
                          arguments.job.deflickerWindow);
      },
      fillIn(tr("Evens out flickering exposure: each frame's brightness follows the mean of N "
                "frames around it ({1} when no N is given; write --deflicker=N or put it after "
                "the frames)"),
             {shown(Deflicker::kDefaultWindow)}))
      ->type_name("[N]")
      ->expected(0, 1);
  addRead(
      // xgettext:no-c-format
      options, "--stamp", tr("a format such as \"%Y-%m-%d %H:%M\""),
      [&arguments](const std::string& text) {
        arguments.job.stamp = text;
        return !text.empty();
      },
      // xgettext:no-c-format
      tr("Burns the time each frame was taken into it, written by FORMAT as strftime does (%Y "
         "year, %m month, %d day, %H:%M:%S time, %z offset); frames that record no time use "
         "their file's date"))
      ->type_name("FORMAT");
  addRead(
      options, "--stamp-corner", tr("top-left, top-right, bottom-left or bottom-right"),
      [&arguments](const std::string& text) {
        const auto corner = TimeStamp::cornerNamed(text);
        if (corner) arguments.job.stampCorner = *corner;
        return corner.has_value();
      },
      tr("The corner of the --stamp text"))
      ->type_name("CORNER")
      ->default_str("bottom-right");
  options
      .add_option("frames", arguments.inputs,
                  tr("PNG frames in the order given; a folder stands for its PNG files in name "
                     "order, numbers counted by value (capturedFrame2 before capturedFrame10); an "
                     "s3:// address stands for the frames that capture --mirror copied there, with "
                     "the keys of the environment as for --mirror"))
      ->required()
      ->type_name("FRAME.png|FOLDER|s3://ADDRESS");
}

bool overwritesAFrame(const RenderArguments& parsed) {
  std::error_code error;
  for (const auto& frame : parsed.job.frames) {
    if (std::filesystem::equivalent(frame, parsed.job.output, error)) return true;
  }
  return false;
}

int render(RenderArguments parsed, Console& console) {
  if (const std::string refusal = outputRefusal(parsed); !refusal.empty()) {
    console.err << "kadrel-cli render: " << refusal << "\n";
    return exitUsage;
  }
  FetchedFrames mirrored;
  if (Status fetched = mirrored.replaceMirrors(parsed.inputs); !fetched) {
    console.err << "kadrel-cli render: " << fetched.error() << "\n";
    return exitFailed;
  }
  Status found;
  parsed.job.frames = collectFrames(parsed.inputs, found);
  if (!found) {
    console.err << "kadrel-cli render: " << found.error() << "\n";
    return exitFailed;
  }
  if (overwritesAFrame(parsed)) {
    console.err << "kadrel-cli render: "
                << tr("--out names one of the frames; choose another file.") << "\n";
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
  // TRANSLATORS: English says "frames" for one frame as well.
  console.out << fillIn(trPlural("Wrote {1} frames to {2}", "Wrote {1} frames to {2}", count),
                        {std::to_string(count), output.string()})
              << "\n";
  return exitOk;
}

}  // namespace

Command renderCommand(CLI::App& tool) {
  CLI::App* options = tool.add_subcommand(
      "render", tr("Renders PNG frames into an FLV or MP4 video or a folder of PNG frames."));
  auto arguments = std::make_shared<RenderArguments>();
  declare(*options, *arguments);
  return {options, [arguments](Console& console) { return render(*arguments, console); }};
}

}  // namespace kadrel::cli
