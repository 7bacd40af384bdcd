#pragma once

#include <charconv>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "options/ProgramOption.h"
#include "platform/CameraName.h"

namespace kadrel::cli {

// Rates a video can be played at.
inline constexpr double kSlowestFps = 0.1;
inline constexpr double kFastestFps = 1000;

// "from LOWEST to HIGHEST", for help texts and messages.
template <typename Number>
std::string fromTo(Number lowest, Number highest) {
  std::ostringstream range;
  range << "from " << lowest << " to " << highest;
  return range.str();
}

// A value as the help shows its default.
template <typename Number>
std::string shown(Number value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// Takes text into value when it is a number from lowest to highest written out in full, so NaN,
// infinities, values too small to hold and trailing text are refused.
template <typename Number>
bool readNumber(const std::string& text, Number lowest, Number highest, Number& value) {
  Number number{};
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end || !(number >= lowest && number <= highest)) return false;
  value = number;
  return true;
}

// --fps into fps, from 0.1 to 1000; its default is the value fps holds.
CLI::Option* addFrameRate(CLI::App& options, double& fps, const std::string& description);
// --resolution WIDTHxHEIGHT into resolution; its default is the value resolution holds.
CLI::Option* addResolution(CLI::App& options, std::string& resolution);
// --camera SOURCE: take receives the camera and the text it was named by; a text that names no
// camera, or a device node or video file that is not there, ends the parse with the reason. A
// command that uses the camera otherwise describes it in its own words.
CLI::Option* addCamera(CLI::App& options,
                       std::function<void(const CameraName& camera, const std::string& text)> take,
                       const std::string& description = std::string(kCameraOption.help));
// A folder option (--storage-root, --private-dir) into pathOptions as its name and the folder,
// in place of an earlier one of that name; an empty folder ends the parse.
CLI::Option* addFolder(CLI::App& options, const ProgramOption& folder,
                       std::vector<std::string>& pathOptions);
// The same for a folder option with a description of the command's own.
CLI::Option* addFolder(CLI::App& options, const std::string& name,
                       std::vector<std::string>& pathOptions, const std::string& description);

}  // namespace kadrel::cli
