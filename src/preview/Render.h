#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/Capture.h"
#include "format/Xml.h"
#include "platform/Listeners.h"
#include "platform/Services.h"
#include "platform/Timer.h"
#include "video/Mp4Writer.h"
#include "video/PngSequenceWriter.h"
#include "video/RenderPipeline.h"
#include "video/SimpleFlvWriter.h"
#include "video/VideoWriterPair.h"

namespace kadrel {

// How a render is asked for: what it renders, the name of what it makes, and for a render
// from a library row the folder it renders.
enum class RenderMode { Video, Sequence, VideoOnList };
enum class RenderSource { Memory, Files, Library };

struct RenderRequest {
  RenderMode mode = RenderMode::Video;
  std::string name;
  // The PNG frames in playing order (renders from files).
  std::vector<std::filesystem::path> frames;
  // The library folder a row renders; empty for the preview's renders.
  std::filesystem::path entry;
  // The frame rate; asked when the video begins. Nothing means the saved setting.
  std::function<std::optional<double>()> frameRate;
};

// Why a render did not start.
enum class RenderRefusal { Busy, NoFrames, CopiedAlready };

struct RenderStart {
  RenderSource source = RenderSource::Memory;
  RenderMode mode = RenderMode::Video;
  std::filesystem::path entry;
  int total = 0;
};

struct RenderProgress {
  RenderSource source = RenderSource::Memory;
  std::filesystem::path entry;
  int done = 0;
  int total = 0;
  // The frame just handed to the writer.
  BitmapPtr frame;
};

struct RenderEnd {
  RenderSource source = RenderSource::Memory;
  RenderMode mode = RenderMode::Video;
  std::filesystem::path entry;
  // What the render made: the video, or the sequence folder.
  std::filesystem::path written;
};

// What a render tells the one that started it and whoever listens. Any of them may be empty.
struct RenderListener {
  std::function<void(const RenderStart&)> started;
  std::function<void(const RenderProgress&)> progress;
  std::function<void(const RenderEnd&)> ended;
  // The message says why ("Rendering failed: " and the cause).
  std::function<void(const RenderStart&, const std::string& message)> failed;
  std::function<void(const RenderStart&, const std::string& message)> cancelled;
};

// Turns a capture into an FLV video with its thumbnail and descriptor, or into a folder of PNG
// frames, in the media folder: both through the render pipeline, and a folder, like a video,
// appears under its name only once complete. One render at a time; it goes on when its screen
// is left. It draws nothing and opens nothing: it reports to the listener of the render and to
// those that listen to every render. Loop thread only; thumbnails, descriptors and copies of
// capture folders are written on the services' worker pool.
class Render {
 public:
  using ListenerId = Listeners<RenderListener>::Id;

  // writer is the process's one FLV writer (Main's); it and the services' worker pool outlive
  // the engine.
  Render(Services& context, Capture& capture, SimpleFlvWriter& writer);
  ~Render();
  Render(const Render&) = delete;
  Render& operator=(const Render&) = delete;

  // A frame index no list reaches: the next step of the render sees it and stops.
  static constexpr int kCancelMarker = 9999999;
  static constexpr double kSequenceTickMs = 100;
  static constexpr const char* kMemoryCancelledText = "Rendering Canceled";
  static constexpr const char* kFileCancelledText = "Rendering cancelled";

  // What the starter shows for a refusal.
  static std::string refusalText(RenderRefusal refusal);

  // Renders the capture engine's in-memory frames (Video or Sequence) under the request's name;
  // a video at the request's frame rate.
  [[nodiscard]] std::optional<RenderRefusal> renderBitmapLapse(const RenderRequest& request,
                                                               RenderListener starter);
  // Renders PNG files: Video from the preview screen, VideoOnList from a library row;
  // Sequence copies the last disk capture's folder.
  [[nodiscard]] std::optional<RenderRefusal> renderFileLapse(const RenderRequest& request,
                                                             RenderListener starter);
  // Asks the running render to stop at its next step.
  void cancelRenderHandler();

  // Hears every render; safe from inside a report.
  ListenerId listen(RenderListener listener);
  void unlisten(ListenerId id);
  // Expires when the engine ends.
  Lifetime::Watch lifetime() const { return lifetime_.watch(); }

  bool busy() const { return busy_; }
  // The running render; nothing when idle.
  const std::optional<RenderStart>& running() const { return running_; }
  // The running render's last progress report.
  const RenderProgress& lastProgress() const { return lastProgress_; }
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
  void begin(const RenderStart& start, RenderListener starter);
  void startTimer(double periodMs, void (Render::*tick)());
  RenderPipeline::Listener videoListener();
  // In-memory renders: hands the next frame to the pipeline.
  void pictureTick();
  // Stops the pace of an in-memory render; true when it completed, false when it was cancelled.
  bool endTicks();
  void reportProgress(int done, const BitmapPtr& frame);
  void videoFinished(const Status& closed);
  // Writes the thumbnail and the descriptor beside the finished video, then completes.
  void writeCompanions();
  // Runs job on a worker; then(result) follows on the loop while the engine lives.
  void inBackground(std::function<Status()> job, std::function<void(Status)> then);
  void cancelled();
  void failed(const std::string& cause);
  void completed(const std::filesystem::path& written);
  [[nodiscard]] std::optional<RenderRefusal> copySequence(const RenderRequest& request,
                                                          RenderListener starter);
  // Ends the render; the reports of its end go out once it is idle again.
  void finish(const std::function<void(const RenderListener&)>& report);
  // Runs reportTo for the render's starter, then for every listener.
  void tell(const RenderListener& starter,
            const std::function<void(const RenderListener&)>& reportTo);
  template <class Member, class... Args>
  void report(Member member, const Args&... args);

  double settingsFrameRate() const;
  // The writer of the next video: the FLV writer, with an MP4 beside when kadrel.conf asks.
  void chooseWriter();
  bool exportsMp4() const;

  Services& context_;
  Capture& capture_;
  bool busy_ = false;
  std::optional<RenderStart> running_;
  RenderProgress lastProgress_;
  RenderListener starter_;
  Listeners<RenderListener> listeners_;
  std::vector<std::function<void()>> whenIdle_;
  std::vector<BitmapPtr> bitmaps_;
  std::function<std::optional<double>()> frameRate_;
  // The first frame, which becomes the thumbnail.
  BitmapPtr thumbnailFrame_;
  Mp4Writer mp4Writer_;
  PngSequenceWriter sequenceWriter_;
  VideoWriterPair flvAndMp4_;
  RenderPipeline pipeline_;
  Lifetime lifetime_;
};

}  // namespace kadrel
