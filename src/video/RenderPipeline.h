#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "format/Bitmap.h"
#include "format/Result.h"
#include "format/Status.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/PngDecoder.h"
#include "video/Deflicker.h"
#include "video/FramePool.h"
#include "video/SimpleFlvWriter.h"
#include "video/TimeStamp.h"
#include "video/VideoWriter.h"

namespace kadrel {

// Frames in, a video out: the one render path of the app and of the command line. The output is
// an FLV by default, or whatever another writer makes (useWriter).
//
// Frames come as PNG files, decoded ahead on the worker pool within a memory budget and
// coded in list order, or as pictures the caller hands over at its own pace. Frames from files
// may be deflickered on the way, in the same single reading (useDeflicker). Any frame may have
// the time it was taken burnt in on a worker, after the deflicker (useStamp). A frame of another
// size than the first is padded with black or cut, as the writer does. The video appears under
// its name only when it is complete and flushed; a failed or cancelled render leaves nothing
// behind and any earlier file of that name untouched.
//
// Loop thread only; every notice of the listener runs on the loop, none from inside a call.
class RenderPipeline {
 public:
  // Decoded pictures held ahead of the coder at most. Within it, one picture per worker thread
  // plus the one the coder takes next: more would only wait, as memory. A deflickered frame is
  // coded once the light of its window is measured, so there the budget holds the pictures up
  // to the end of the next frame's window and one per worker thread more; the frames of a
  // window beyond the budget are read ahead for their light alone (one picture per worker
  // thread at a time) and once more for their picture in their turn.
  static constexpr std::size_t kDecodeBudgetBytes = std::size_t{64} << 20;

  struct Listener {
    // Files: asked once the first picture is decoded, for the video's frame rate.
    std::function<double()> frameRate;
    // Files: asked as each decoded picture is due to be coded; true stops the render as by
    // cancel().
    std::function<bool()> stopRequested;
    // Files: the first picture, as decoded.
    std::function<void(const BitmapPtr& first)> firstFrame;
    // Frame number (from 1) is coded and handed to storage.
    std::function<void(std::size_t number, const BitmapPtr& frame)> frameSaved;
    // Files: the first frame whose size differs from the first one's (only that one).
    std::function<void(std::size_t number, const std::filesystem::path& file, const Bitmap& frame)>
        sizeDiffers;
    // Files, stamped renders: a frame that records no time of its own (once per render); it and
    // every other such frame are stamped with their file's modification time.
    std::function<void(std::size_t number, const std::filesystem::path& file)> undated;
    // Complete under its name (success), or failed with nothing left behind.
    std::function<void(Status result)> finished;
    // The render was stopped (stopRequested or cancel) and its partial file is gone.
    std::function<void()> stopped;
  };

  RenderPipeline(EventLoop& loop, Files& files, SimpleFlvWriter& writer, WorkerPool& workers);
  // A render still running is dropped: its partial file is removed, no notice follows.
  ~RenderPipeline();
  RenderPipeline(const RenderPipeline&) = delete;
  RenderPipeline& operator=(const RenderPipeline&) = delete;

  bool running() const { return running_; }

  // The frame at path, decoded into memory from pool, or why it cannot be. Any thread.
  static DecodedImage decodeFrame(const Files& files, const std::filesystem::path& path,
                                  FramePool& pool);
  // The failure of frame number (from 1) that did not decode.
  static Status unreadable(std::size_t number, const DecodedImage& image);

  // The renders started from now on write through writer (which outlives them) instead of the
  // FLV writer; the worker pool still decodes.
  void useWriter(VideoWriter& writer) { nextWriter_ = &writer; }
  // The renders from files started from now on even out their light over a rolling window of
  // this many frames (see Deflicker); 0 for none.
  void useDeflicker(int window) { nextDeflickerWindow_ = window; }
  // The renders started from now on burn the time each frame was taken into it, after any
  // deflicker has measured and evened out its light; nothing for none. Pictures handed over
  // that record no time are left as they are.
  void useStamp(std::shared_ptr<const TimeStamp> stamp) { nextStamp_ = std::move(stamp); }

  // Renders the PNG files in this order to output.
  void renderFiles(const std::filesystem::path& output, std::vector<std::filesystem::path> frames,
                   Listener listener);
  // Starts a video of frames pictures of first's size at frameRate; the caller then hands them
  // over with addPicture and ends with endPictures. Refused (nothing written) when the writer
  // cannot make such a video.
  Status beginPictures(const std::filesystem::path& output, const Bitmap& first, double frameRate,
                       std::size_t frames, Listener listener);
  void addPicture(BitmapPtr frame);
  // After the last picture: the video is closed once every picture is saved.
  void endPictures();
  // Stops the render: no more frames, the partial file goes; then listener.stopped runs.
  void cancel();

 private:
  Status startVideo(const Bitmap& first, double frameRate, std::size_t frames);
  void decodeAhead();
  std::size_t picturesAhead() const;
  void decode(std::size_t index);
  void decoded(std::size_t index, DecodedImage image, std::optional<Result<FrameLight>> light,
               bool undated);
  // Draws the stamp into the picture on a worker; true when its time is the file's date.
  static bool stampPicture(const TimeStamp& stamp, DecodedImage& image);
  void noteUndated(std::size_t index, const std::filesystem::path& file);
  void sizeBudget(const Bitmap& first);
  // --- deflickered renders ---
  void readAhead();
  void measureAhead();
  void measure(std::size_t index);
  static Result<FrameLight> lightOf(std::size_t index, const DecodedImage& image);
  void measured(std::size_t index, Result<FrameLight> light);
  void hold(std::size_t index, DecodedImage image);
  [[nodiscard]] bool addLights();
  void scale(std::size_t index, DecodedImage image);
  void codeNextFile();
  void stampCopy(std::size_t index, BitmapPtr frame);
  void saveInOrder();
  Status save(std::size_t number, BitmapPtr frame);
  void frameSaved(std::size_t number, const BitmapPtr& frame, const Status& saved);
  void close();
  void fail(Status failure);
  void abandon(std::function<void()> notice);
  void end(std::function<void()> notice);

  EventLoop& loop_;
  Files& files_;
  SimpleFlvWriter& flv_;
  WorkerPool& workers_;
  VideoWriter* nextWriter_;
  // The writer of the running render.
  VideoWriter* writer_;
  int nextDeflickerWindow_ = 0;
  // Made for a deflickered render.
  std::optional<Deflicker> deflicker_;
  std::shared_ptr<const TimeStamp> nextStamp_;
  std::shared_ptr<const TimeStamp> stamp_;
  bool undatedSaid_ = false;
  Listener listener_;
  std::filesystem::path output_;
  bool running_ = false;
  bool fromFiles_ = false;
  std::vector<std::filesystem::path> frames_;
  std::size_t total_ = 0;
  std::size_t requested_ = 0;
  std::size_t handedOver_ = 0;
  // Pictures handed over: how many the caller gave, and those that wait for the ones before.
  std::size_t given_ = 0;
  std::map<std::size_t, BitmapPtr> waitingPictures_;
  std::size_t saved_ = 0;
  bool coding_ = false;
  bool lastGiven_ = false;
  bool sizeWarned_ = false;
  int width_ = 0;
  int height_ = 0;
  // Pictures decoded ahead at most: what the budget holds, and no more than the threads can
  // use unless deflickered.
  std::size_t decodeAhead_ = 1;
  // Pictures ready to code that arrived before their turn, by frame index.
  std::map<std::size_t, DecodedImage> arrived_;
  // Deflickered renders: the frames whose light is measured or on its way are 0 to
  // lightRequested_ - 1; measuring_ of them are read for their light only, now.
  std::size_t lightRequested_ = 0;
  std::size_t measuring_ = 0;
  // Lights measured before the light of an earlier frame, and pictures that wait for their gain.
  std::map<std::size_t, Result<FrameLight>> lightsAhead_;
  std::map<std::size_t, DecodedImage> unlit_;
  // The memory of decoded pictures, from one frame to the next.
  static constexpr std::size_t kSpareFrames = 4;
  std::shared_ptr<FramePool> framePool_ = FramePool::make(kSpareFrames);
  // Counts renders: late results of an earlier one are dropped.
  int run_ = 0;
  Lifetime lifetime_;
};

}  // namespace kadrel
