#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <utility>

#include "platform/Camera.h"
#include "platform/CameraName.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"
#include "platform/ffmpeg/FfmpegInput.h"
#include "platform/ffmpeg/MonotonicClock.h"
#include "platform/ffmpeg/PictureScaler.h"

struct AVFrame;

namespace kadrel {

// Any camera that FFmpeg reads: a Video4Linux2 device, a network camera (RTSP, an HTTP MJPEG
// stream or snapshot address), a video file played over and over, or a filter graph. A worker
// thread opens the input and decodes; the pictures come to the loop, and grab() converts the
// latest one to the asked size (PictureScaler), once for each picture and size.
//
// Devices and streams deliver at their own pace. A file or a graph is paced by the loop's clock:
// each picture is shown when its time comes and the next one is decoded then, so on a virtual
// loop it plays exactly. An HTTP address that answers a single picture is asked again at each
// grab. An input that breaks off, ends or, by the loop's clock, sends no picture for kStallTime
// is opened again after kFirstRetryMs, then twice as long each time up to kLongestRetryMs;
// meanwhile the last picture stays and reconnecting() tells that it is old. Every method runs on
// the loop thread.
class FfmpegCamera : public Camera {
 public:
  // How long an open (up to the first picture) may take, and a stream between two pictures.
  static constexpr auto kOpenTime = std::chrono::seconds(5);
  static constexpr auto kStallTime = std::chrono::seconds(10);
  static constexpr double kFirstRetryMs = 1000;
  static constexpr double kLongestRetryMs = 60000;

  // name: of a kind read through FFmpeg (CameraName::Kind::Device to Filter); clock: of the
  // open's deadline, which the worker thread watches while FFmpeg waits.
  FfmpegCamera(EventLoop& loop, CameraName name,
               const MonotonicClock& clock = MonotonicClock::steady());
  ~FfmpegCamera() override;
  FfmpegCamera(const FfmpegCamera&) = delete;
  FfmpegCamera& operator=(const FfmpegCamera&) = delete;

  // The device node or the file exists; addresses and graphs are tried when opened.
  bool isSupported() const override;
  // Starts the worker, which opens the input; a refusal of this first open arrives later
  // through onFailure. A second call starts nothing and gives the refusal, if any.
  Status open(int width, int height, double framesPerSecond) override;
  int pictureWidth() const override;
  BitmapPtr grab(int width, int height) override;
  bool reconnecting() const override { return state_ == State::Away; }
  double pictureTimeMs() const override { return pictureTimeMs_; }
  // The most an HTTP camera sent toward one picture, over every opening: what reading it took.
  std::int64_t mostBytesForOnePicture() const { return tally_.mostBytesForOnePicture.load(); }

 private:
  enum class State { Closed, Opening, Live, Away };
  using Picture = FfmpegInput::Picture;
  // A picture from the worker; the flag tells, for an open, that the address is a snapshot and,
  // for a paced read, that the input began again from its start; refused, that the failure was
  // a picture refused for its size.
  using Arrival = std::function<void(Result<Picture> picture, bool flag, bool refused)>;

  bool paced() const;
  // Worker thread.
  void openInput(BackgroundWork& work, const Arrival& done);
  void readPaced(BackgroundWork& work, const Arrival& done);
  void readLive(const std::function<void(Picture)>& deliver,
                const std::function<void(std::string refusal)>& ended);
  // Loop thread.
  void startOpening();
  void requestOpen();
  void opened(Result<Picture> first, bool snapshot, bool refused);
  void requestNext();
  void pacedArrived(Result<Picture> picture, bool fromStart, bool refused);
  void startLiveReading();
  void watchForStall();
  // refusal: what the user is told about a picture refused before the camera is lost; empty
  // when there is none.
  void lost(const std::string& refusal = {});
  void show(const Picture& picture);

  EventLoop& loop_;
  CameraName name_;
  FfmpegInput::Mode mode_{};
  FfmpegInput::Interrupt interrupt_;
  BoundedHttpReader::Tally tally_;
  // Worker thread only.
  std::unique_ptr<FfmpegInput> input_;
  std::unique_ptr<Worker> worker_;

  // Loop thread only.
  State state_ = State::Closed;
  bool everOpened_ = false;
  Status refusal_;
  double retryMs_ = kFirstRetryMs;
  TaskId retryTask_ = 0;
  TaskId dueTask_ = 0;
  TaskId stallTask_ = 0;
  // Counts the live readings begun: what a reading given up on still delivers is dropped.
  int reading_ = 0;
  bool snapshot_ = false;
  bool fetching_ = false;
  // The loop's clock at the paced input's first picture, and how long it has played up to the
  // end of its latest picture.
  double runStartMs_ = 0;
  double runLengthMs_ = 0;
  std::shared_ptr<const AVFrame> latest_;
  double pictureTimeMs_ = 0;
  std::map<std::pair<int, int>, std::unique_ptr<PictureScaler>> scalers_;
  Lifetime lifetime_;
};

}  // namespace kadrel
