#pragma once

#include <memory>
#include <string>

#include "format/Bitmap.h"
#include "media/FrameList.h"
#include "platform/Lifetime.h"

namespace kadrel {

// What preview playback works on and reports to: the screen that shows a capture's frames. It
// tells the frames, their rate and whether they loop; playback tells it what to show.
class PreviewScreen {
 public:
  virtual ~PreviewScreen() = default;

  virtual const FrameList& frames() const = 0;
  virtual int framesPerSecond() const = 0;
  virtual bool loops() const = 0;

  // In-memory frames: whether the screen shows them, and the one to show.
  virtual bool showsBitmaps() const = 0;
  virtual void showBitmap(const BitmapPtr& frame) = 0;
  // File frames: the screen starts a fresh, still empty picture for them, whether it has one,
  // and the decoded picture to show.
  virtual void startFilePictures() = 0;
  virtual bool showsFiles() const = 0;
  virtual void showFilePicture(const std::shared_ptr<Bitmap>& picture) = 0;

  // The stop button (playing) or the play button (stopped).
  virtual void showPlaying(bool playing) = 0;
  virtual void showFeedback(const std::string& text) = 0;

  // Expires when the screen is destroyed.
  virtual Lifetime::Watch lifetime() const = 0;
};

}  // namespace kadrel
