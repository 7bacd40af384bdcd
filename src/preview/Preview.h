#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/PngDecoder.h"
#include "platform/Services.h"
#include "platform/Timer.h"
#include "platform/WeakRef.h"
#include "preview/PreviewScreen.h"

namespace kadrel {

// Plays the frames of a capture on the preview screen: bitmaps held in memory, or PNG files
// decoded one at a time. Works on the preview screen that is attached (the one shown), telling
// it what to show. Loop thread only.
//
// Every frame of the list reaches the screen: while playing, the display runs faster than the
// preview, and a frame change waits for the display frame that paints the frame before it, so a
// late display delays playback instead of skipping frames.
class Preview {
 public:
  explicit Preview(Services& context);
  ~Preview();

  // The preview screen that playback reports to; a newer screen replaces an older one, and a
  // destroyed screen is never told anything.
  void attach(PreviewScreen& view);
  PreviewScreen* view() const;

  // Plays the screen's in-memory frames from the first one.
  void playBitmapPreview();
  // Keeps the files, starts the screen's file picture and shows the first file in it.
  void setupFilePreviewView(const std::vector<std::filesystem::path>& sourceArray);
  // Plays the files given to setupFilePreviewView from the first one.
  void playFilePreview();
  // Stops playback and shows the first frame again.
  void stopPlayingHandler();

  bool playing() const { return playTimer != nullptr; }

  // How much faster than the preview the display runs while it plays.
  static constexpr double kDisplayRateFactor = 1.25;
  // Above this the display cannot keep up anyway; playback then slows to the display.
  static constexpr double kMaxDisplayRate = 120;

  static constexpr const char* kPlayingText = "Playing preview ...";
  static constexpr const char* kCompleteText = "Playing complete";
  static constexpr const char* kNoFramesText = "There are no frames to play";

  std::unique_ptr<Timer> playTimer;
  int playFrame = 0;
  std::vector<std::filesystem::path> imagesArray;

 private:
  bool startRun(std::size_t frameCount);
  void bitmapTick();
  void showNextBitmap();
  void fileTick();
  void fileDecoded(int run, const DecodedImage& image);
  void showDecodedFrame(int run, const std::shared_ptr<Bitmap>& bitmap);
  void showFirstFile();
  void firstFileDecoded(int run, const DecodedImage& image);
  // Moves to the next of frameCount frames; after the last one keeps going with the loop on,
  // otherwise ends the pass (true).
  bool endOfPass(std::size_t frameCount);
  void endPlayback(const std::string& feedback);
  void showPlayButton();
  void setFeedback(const std::string& text);
  // Stops the timer and drops what waits for the display.
  void stopRun();

  // Display pacing while playing: the raised frame rate and the display-frame notices.
  void startPacing(int framesPerSecond);
  void stopPacing();
  void displayFrame();
  // A new frame was put on screen; the next display frame paints it.
  void frameShown();
  // Runs fn at once when the frame on screen has been painted, else after the display frame
  // that paints it.
  void whenPainted(std::function<void()> fn);

  Services& context_;
  WeakRef<PreviewScreen> view_;
  // Counts playback runs (and screens): a decode that finishes for an older run is dropped.
  int run_ = 0;
  TaskId frameTask_ = 0;
  bool unpainted_ = false;
  std::function<void()> afterPaint_;
  double rateBefore_ = 0;
  double rateRaisedTo_ = 0;
  PngDecoder capturedFileLoader;
};

}  // namespace kadrel
