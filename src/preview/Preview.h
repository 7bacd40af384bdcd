#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "platform/Png.h"
#include "platform/Timer.h"
#include "ui/AppContext.h"

namespace kadrel {

class PreviewView;

// Plays the frames of a capture on the preview screen: bitmaps held in memory, or PNG files
// decoded one at a time. Works on the preview screen that is attached (the one shown). Loop
// thread only.
class Preview {
 public:
  explicit Preview(AppContext& context);
  ~Preview();

  // The preview screen that playback writes into; a newer screen replaces an older one, and a
  // destroyed screen is never touched.
  void attach(PreviewView& view);
  PreviewView* view() const;

  // Plays the screen's in-memory frames from the first one.
  void playBitmapPreview();
  // Keeps the files, makes the screen's image control and shows the first file in it.
  void setupFilePreviewView(const std::vector<std::filesystem::path>& sourceArray);
  // Plays the files given to setupFilePreviewView from the first one.
  void playFilePreview();
  // Stops playback and shows the first frame again.
  void stopPlayingHandler();

  bool playing() const { return playTimer != nullptr; }

  static constexpr const char* kPlayingText = "Playing preview ...";
  static constexpr const char* kCompleteText = "Playing complete";
  static constexpr const char* kNoFramesText = "There are no frames to play";

  std::unique_ptr<Timer> playTimer;
  int playFrame = 0;
  std::vector<std::filesystem::path> imagesArray;
  double resizeRatio = 1;

 private:
  bool startRun(std::size_t frameCount);
  void bitmapTick();
  void fileTick();
  void fileDecoded(int run, const DecodedImage& image);
  void showFirstFile();
  void firstFileDecoded(int run, const DecodedImage& image);
  // Gives a decoded file to the image control, sizing the control to the area's width the
  // first time.
  void showImage(PreviewView& screen, const std::shared_ptr<Bitmap>& image);
  // Moves to the next of frameCount frames; after the last one keeps going with the loop on,
  // otherwise ends the pass (true).
  bool endOfPass(std::size_t frameCount);
  void endPlayback(const std::string& feedback);
  void showPlayButton();
  void setFeedback(const std::string& text);

  AppContext& context_;
  PreviewView* view_ = nullptr;
  Lifetime::Watch viewAlive_;
  // Counts playback runs (and screens): a decode that finishes for an older run is dropped.
  int run_ = 0;
  PngDecoder capturedFileLoader;
};

}  // namespace kadrel
