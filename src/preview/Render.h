#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/Capture.h"
#include "platform/Png.h"
#include "platform/Timer.h"
#include "platform/Xml.h"
#include "preview/Preview.h"
#include "ui/AppContext.h"
#include "video/SimpleFlvWriter.h"

namespace kadrel {

class PreviewView;

// What a render from files works on: the PNG frames in playing order and, for a render started
// from the library, the row's panel that shows the progress.
struct RenderFileData {
  std::vector<std::filesystem::path> imagesArray;
  Part* itemRenderer = nullptr;
};

// Turns a capture into an FLV video with its thumbnail and descriptor, or into a folder of PNG
// frames, in the media folder. One render at a time; it goes on when its screen is left.
// Loop thread only.
class Render {
 public:
  Render(AppContext& context, Preview& preview, Capture& capture);
  ~Render();
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  // A frame index no list reaches: the next step of the render sees it and stops.
  static constexpr int kCancelMarker = 9999999;
  static constexpr double kSequenceTickMs = 100;
  static constexpr const char* kCompleteText = "Rendering complete";
  static constexpr const char* kMemoryCancelledText = "Rendering Canceled";
  static constexpr const char* kFileCancelledText = "Rendering cancelled";
  static constexpr const char* kTwiceText = "You cannot render this project twice";
  static constexpr const char* kBusyText =
      "Another render is still running: wait for it to end or cancel it";
  static constexpr const char* kNoFramesText = "There are no frames to render";
  static constexpr const char* kVideoLabel = "Rendering as FLV ... ";
  static constexpr const char* kSequenceLabel = "Rendering as PNG Sequence ... ";

  // Renders the capture engine's in-memory frames ("video" or "sequence"), named from the
  // preview screen's name field, at its frame rate.
  void renderBitmapLapse(const std::string& renderMode);
  // Renders PNG files: "video" from the preview screen, "videoOnList" from a library row,
  // "sequence" copies the last disk capture's folder.
  void renderFileLapse(const std::string& renderMode, const std::string& filename,
                       const RenderFileData& fileData);
  // Asks the running render to stop at its next step.
  void cancelRenderHandler();

  bool busy() const { return busy_; }

  std::filesystem::path renderFile;
  std::filesystem::path renderDir;
  std::unique_ptr<Timer> renderTimer;
  int renderFrame = 0;
  SimpleFlvWriter& flvWritter;
  PngDecoder imageLoader;
  std::shared_ptr<Bitmap> tempBitData;
  std::string _currentPNG;
  std::filesystem::path pngFile;
  std::filesystem::path xmlFile;
  XmlRecord xmlDescriptor;

 private:
  enum class Source { Memory, Files, Library };

  bool refused(PreviewView* view, bool hasFrames);
  void startOnPreview(PreviewView& view, const std::string& label);
  void startTimer(double periodMs, void (Render::*tick)());
  Status createVideo(int width, int height, double frameRate, std::size_t frames);
  void videoTick();
  void sequenceTick();
  // Stops the pace of an in-memory render; true when it completed, false when it was cancelled.
  bool endTicks();
  void startRowProgress(Part& row);
  void decode(std::size_t index);
  void fileDecoded(int run, const DecodedImage& image);
  void showFileFrame(int done);
  void closeVideo();
  void videoClosed(const Status& closed);
  Status writeCompanions();
  // Closes and deletes the unfinished video, if one was created, then runs next.
  void abandonVideo(std::function<void()> next);
  void cancelled();
  void failed(const std::string& cause);
  void completed();
  void copySequence(const std::string& filename);
  void finish();

  bool previewActive() const;
  PreviewView* activeStarter() const;
  void showIdle(PreviewView& view);
  void showProgress(int done, int total);
  void showBitmap(const BitmapPtr& frame);
  Part* liveRow() const;
  void hideRowProgress();
  double settingsFrameRate() const;

  AppContext& context_;
  Preview& preview_;
  Capture& capture_;
  bool busy_ = false;
  Source source_ = Source::Memory;
  std::string mode_;
  std::vector<BitmapPtr> bitmaps_;
  std::vector<std::filesystem::path> files_;
  std::size_t requested_ = 0;
  bool videoOpen_ = false;
  // Counts renders: a decode that finishes for an earlier render is dropped.
  int run_ = 0;
  PreviewView* startedOn_ = nullptr;
  Lifetime::Watch startedOnAlive_;
  Part* row_ = nullptr;
  Lifetime::Watch rowAlive_;
  ListenerId rowCancelListener_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel
