#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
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
// Devices and streams deliver at their own pace into a slot that holds the newest picture; the
// loop takes it when it asks for a picture, so a camera faster than the loop queues nothing and
// wakes the loop for nothing. A file or a graph is paced by the loop's clock: each picture is
// shown when its time comes and the next one is decoded then, so on a virtual loop it plays
// exactly. With no live view a timer takes and shows each picture on time (the worker posts only
// a picture the loop came for before it was ready); with one, the live view's draw on the display
// frame nearest to a picture's time shows it, and the worker skips what would be over before the
// next display frame. An HTTP address that answers a single picture is asked
// again at each grab. An input that breaks off, ends or, as the loop sees it, sends no picture
// for kStallTime is opened again after kFirstRetryMs, then twice as long each time up to
// kLongestRetryMs; meanwhile the last picture stays and reconnecting() tells that it is old.
// Every method runs on the loop thread.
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
  void setLiveView(bool shown) override;
  // The most an HTTP camera sent toward one picture, over every opening: what reading it took.
  std::int64_t mostBytesForOnePicture() const { return tally_.mostBytesForOnePicture.load(); }

 private:
  enum class State { Closed, Opening, Live, Away };
  using Picture = FfmpegInput::Picture;
  // The picture of an open; snapshot tells that the address answers one picture per connection,
  // refused that the failure was a picture refused for its size.
  using Opened = std::function<void(Result<Picture> first, bool snapshot, bool refused)>;
  // The next picture of a file or a graph; fromStart tells that the input began again.
  struct PacedPicture {
    Result<Picture> picture;
    bool fromStart = false;
  };
  template <class T>
  class Handover;

  bool paced() const;
  double displayFrameMs() const;
  // Worker thread.
  void openInput(BackgroundWork& work, const Opened& done);
  // skipUntilMs: pictures that end by then on the input's own clock are passed over.
  PacedPicture readPaced(double skipUntilMs);
  // The input's next picture; at its end the input is opened again and fromStart set.
  Result<Picture> nextPaced(bool& fromStart);
  void readLive(Handover<Picture>& newest, const std::function<void(std::string refusal)>& ended);
  // Loop thread.
  void startOpening();
  void requestOpen();
  void opened(Result<Picture> first, bool snapshot, bool refused);
  // Asks the worker for the next paced picture; with no live view, arms the timer that takes it.
  void requestNext();
  // The next paced picture, if the worker has it; takeDue() also asks to be told when it has not.
  void takePaced();
  void takeDue();
  void pacedArrived(PacedPicture next);
  void showOnTime();
  void showWhenDue();
  void showPending();
  void takeNewest();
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
  // What the worker hands over: the newest picture of the live reading, the next paced picture.
  std::shared_ptr<Handover<Picture>> newest_;
  std::shared_ptr<Handover<PacedPicture>> nextPaced_;
  // The paced picture decoded and waiting for its time.
  std::optional<Picture> pending_;
  bool liveView_ = false;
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
