#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// The camera a user names on a command line:
// - "auto" (the first video device when there is one, else none), "test" (the moving test
//   picture), "none" (a device without a camera);
// - a video device node "/dev/video0" to "/dev/video255";
// - a network camera "rtsp://…", "rtsps://…", "http://…" or "https://…" (an MJPEG stream, or a
//   snapshot address that gives one picture per request);
// - "file:PATH", a video file played as a camera, over and over;
// - "lavfi:GRAPH", a picture made by an FFmpeg filter graph such as testsrc2=size=1280x720.
// Nothing else is accepted, so that no outside word can name another file or device.
struct CameraName {
  enum class Kind { Auto, Test, None, Device, Network, File, Filter };

  Kind kind = Kind::Auto;
  // The name as given, for every kind read through FFmpeg (Device to Filter); empty otherwise.
  // It may hold credentials: show it only through maskCredentials.
  std::string source;

  // The name, or a failure that says what is accepted and quotes the text (credentials masked).
  static Result<CameraName> parse(std::string_view text);

  // Kind::File: the path after "file:".
  std::filesystem::path file() const;
  // The device node or the file exists; addresses and graphs count as there until opened.
  bool present() const;
  // Success when present(); otherwise a failure naming what is missing ("There is no camera at
  // /dev/video7", "There is no video file at /x.mp4").
  [[nodiscard]] Status presence() const;
  // The name as the user would type it again ("auto", "/dev/video0", "rtsp://…").
  std::string text() const;

  bool operator==(const CameraName&) const = default;
};

}  // namespace kadrel
