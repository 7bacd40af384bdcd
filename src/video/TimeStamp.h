#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "format/Bitmap.h"
#include "format/FrameTime.h"
#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// Burns the time a frame was taken into the frame: white text with a dark outline, so that it
// reads on sky and on shade alike, in a corner, its height a share of the picture's. The text
// is drawn with FreeType from a bold sans font that fontconfig names (DejaVu Sans Bold when it
// names none), found once per process by whichever thread needs it first. Made on any thread,
// then drawn with from any number of threads at once.
class TimeStamp {
 public:
  enum class Corner { TopLeft, TopRight, BottomLeft, BottomRight };

  // The text's height as a share of the picture's height, and the smallest height in pixels.
  static constexpr double kHeightShare = 0.05;
  static constexpr int kSmallestPixels = 10;

  // A stamp whose text is format (strftime's conversions: "%Y-%m-%d %H:%M"), or why there can
  // be none: an empty format.
  static Result<TimeStamp> make(std::string format, Corner corner);
  // The stamp of the render setting "stamp" (bottom right); nothing when it is empty.
  static std::shared_ptr<const TimeStamp> fromSetting(const std::string& format);
  // "top-left", "top-right", "bottom-left" or "bottom-right".
  static std::optional<Corner> cornerNamed(std::string_view name);
  // Finds the font now, which may take a while (the first draw does it otherwise), and says why
  // there is none.
  [[nodiscard]] static Status findFont();

  // The text for a frame taken at time, as the camera's clock showed it then (its recorded
  // offset; %Z names the zone when the process's zone had that offset at that moment).
  std::string text(const FrameTime& time) const;
  // Draws the text for time into picture. Any thread.
  [[nodiscard]] Status draw(Bitmap& picture, const FrameTime& time) const;

 private:
  TimeStamp(std::string format, Corner corner) : format_(std::move(format)), corner_(corner) {}

  std::string format_;
  Corner corner_;
};

}  // namespace kadrel
