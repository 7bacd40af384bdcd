#include "platform/CameraName.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "format/Url.h"

namespace kadrel {

namespace {

constexpr std::string_view kDevicePrefix = "/dev/video";
constexpr std::string_view kFilePrefix = "file:";
// The kernel numbers video devices from 0 to 255.
constexpr int kLargestDeviceNumber = 255;

struct Prefix {
  std::string_view text;
  CameraName::Kind kind;
  // What must follow the prefix, for the message when nothing does.
  std::string_view needs;
};
constexpr Prefix kPrefixes[] = {
    {"rtsp://", CameraName::Kind::Network, "a host"},
    {"rtsps://", CameraName::Kind::Network, "a host"},
    {"http://", CameraName::Kind::Network, "a host"},
    {"https://", CameraName::Kind::Network, "a host"},
    {kFilePrefix, CameraName::Kind::File, "a path"},
    {"lavfi:", CameraName::Kind::Filter, "a filter graph"},
};

bool isDeviceNumber(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
  int number = 0;
  const auto end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, number);
  return error == std::errc() && stop == end && number <= kLargestDeviceNumber;
}

// Blanks and control characters end an option or split it in a log; no address needs them.
bool isPlainText(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
}

std::string quoted(std::string_view text) {
  return "\"" + maskCredentials(text) + "\"";
}

}  // namespace

Result<CameraName> CameraName::parse(std::string_view text) {
  if (text == "auto") return CameraName{Kind::Auto, {}};
  if (text == "test") return CameraName{Kind::Test, {}};
  if (text == "none") return CameraName{Kind::None, {}};
  const std::string lastDevice = std::string(kDevicePrefix) + std::to_string(kLargestDeviceNumber);
  if (text.starts_with("/dev/")) {
    if (text.starts_with(kDevicePrefix) && isDeviceNumber(text.substr(kDevicePrefix.size()))) {
      return CameraName{Kind::Device, std::string(text)};
    }
    return Result<CameraName>::failure(quoted(text) + " is not a camera; use auto, test, none or " +
                                       std::string(kDevicePrefix) + "0 to " + lastDevice);
  }
  for (const Prefix& prefix : kPrefixes) {
    if (!text.starts_with(prefix.text)) continue;
    if (text.size() == prefix.text.size()) {
      return Result<CameraName>::failure(quoted(text) +
                                         " is not a camera: " + std::string(prefix.text) +
                                         " needs " + std::string(prefix.needs) + " after it");
    }
    if (!isPlainText(text)) {
      return Result<CameraName>::failure(quoted(text) +
                                         " is not a camera: blanks and control characters "
                                         "cannot be part of it");
    }
    return CameraName{prefix.kind, std::string(text)};
  }
  return Result<CameraName>::failure(quoted(text) + " is not a camera; use auto, test, none, " +
                                     std::string(kDevicePrefix) + "0 to " + lastDevice +
                                     ", rtsp://…, http(s)://…, file:PATH or lavfi:GRAPH");
}

std::filesystem::path CameraName::file() const {
  return kind == Kind::File ? std::filesystem::path(source.substr(kFilePrefix.size()))
                            : std::filesystem::path();
}

bool CameraName::present() const {
  std::error_code error;
  switch (kind) {
    case Kind::Device:
      return std::filesystem::exists(source, error);
    case Kind::File:
      return std::filesystem::is_regular_file(file(), error);
    default:
      return true;
  }
}

Status CameraName::presence() const {
  if (present()) return {};
  return Status::failure(kind == Kind::File ? "There is no video file at " + file().string()
                                            : "There is no camera at " + source);
}

std::string CameraName::text() const {
  switch (kind) {
    case Kind::Auto:
      return "auto";
    case Kind::Test:
      return "test";
    case Kind::None:
      return "none";
    default:
      return source;
  }
}

}  // namespace kadrel
