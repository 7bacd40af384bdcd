#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/Capture.h"
#include "platform/Timer.h"
#include "platform/Xml.h"
#include "preview/Preview.h"
#include "ui/AppContext.h"
#include "video/Mp4Writer.h"
#include "video/RenderPipeline.h"
#include "video/SimpleFlvWriter.h"
#include "video/VideoWriterPair.h"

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
// Loop thread only: videos go through the render pipeline, and the coding and writing of
// pictures, thumbnails, descriptors and sequence folders run on the writer's workers.
class Render {
 public:
  // writer is the process's one FLV writer (Main's); it outlives the engine.
  Render(AppContext& context, Preview& preview, Capture& capture, SimpleFlvWriter& writer);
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

  // The render modes; the entry points take their stored texts.
  enum class Mode { Video, Sequence, VideoOnList };
  // "video", "sequence" or "videoOnList"; nothing for any other text.
  static std::optional<Mode> modeNamed(const std::string& text);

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
  // Runs fn once no render runs: at once when idle, else when the running one has ended and
  // cleaned up after itself.
  void whenIdle(std::function<void()> fn);

  std::filesystem::path renderFile;
  std::filesystem::path renderDir;
  std::unique_ptr<Timer> renderTimer;
  int renderFrame = 0;
  SimpleFlvWriter& flvWritter;
  // The picture last handed to the writer.
  BitmapPtr tempBitData;
  std::filesystem::path pngFile;
  std::filesystem::path xmlFile;
  XmlRecord xmlDescriptor;

 private:
  enum class Source { Memory, Files, Library };

  bool refused(PreviewView* view, bool hasFrames);
  void startOnPreview(PreviewView& view, const std::string& label);
  void startTimer(double periodMs, void (Render::*tick)());
  RenderPipeline::Listener videoListener();
  void videoTick();
  void sequenceTick();
  // Stops the pace of an in-memory render; true when it completed, false when it was cancelled.
  bool endTicks();
  void startRowProgress(Part& row);
  void fileFrameSaved(std::size_t done, const BitmapPtr& frame);
  void videoFinished(const Status& closed);
  // Writes the thumbnail and the descriptor beside the finished video, then completes.
  void writeCompanions();
  void writeNextSequenceFrame();
  // Runs next once every sequence frame handed over is written.
  void afterSequenceWrites(std::function<void()> next);
  // Runs job on a worker; then(result) follows on the loop while the engine lives.
  void inBackground(std::function<Status()> job, std::function<void(Status)> then);
  void cancelled();
  void failed(const std::string& cause);
  void completed();
  void copySequence(const std::string& filename);
  void finish();

  bool previewActive() const;
  PreviewView* activeStarter() const;
  void showIdle(PreviewView& view);
  void showSaved(PreviewView& view, const std::filesystem::path& written);
  void showProgress(int done, int total);
  void showBitmap(const BitmapPtr& frame);
  Part* liveRow() const;
  void hideRowProgress();
  double settingsFrameRate() const;
  // The writer of the next video: the FLV writer, with an MP4 beside when kadrel.conf asks.
  void chooseWriter();
  bool exportsMp4() const;

  AppContext& context_;
  Preview& preview_;
  Capture& capture_;
  bool busy_ = false;
  std::vector<std::function<void()>> whenIdle_;
  Source source_ = Source::Memory;
  Mode mode_ = Mode::Video;
  std::vector<BitmapPtr> bitmaps_;
  std::size_t fileCount_ = 0;
  // The first frame, which becomes the thumbnail.
  BitmapPtr thumbnailFrame_;
  Mp4Writer mp4Writer_;
  VideoWriterPair flvAndMp4_;
  RenderPipeline pipeline_;
  // Sequence frames handed over and not yet written, in order; one is written at a time.
  std::deque<std::pair<std::filesystem::path, BitmapPtr>> sequenceFrames_;
  bool sequenceWriting_ = false;
  std::function<void()> afterSequenceWrites_;
  PreviewView* startedOn_ = nullptr;
  Lifetime::Watch startedOnAlive_;
  Part* row_ = nullptr;
  Lifetime::Watch rowAlive_;
  ListenerId rowCancelListener_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel
