#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "capture/Cam.h"
#include "capture/CaptureSchedule.h"
#include "capture/CaptureSettings.h"
#include "capture/CaptureWriter.h"
#include "format/Xml.h"
#include "media/FrameList.h"
#include "platform/EventLoop.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/Listeners.h"
#include "platform/Services.h"
#include "platform/Timer.h"
#include "platform/WallClock.h"

namespace kadrel {

// What the engine reports after each stored frame.
struct CaptureProgress {
  int frames = 0;
  // Disk mode: the file just written.
  std::filesystem::path file;
  double elapsedMs = 0;
  // The texts of the capture screen's frames and storage items.
  std::string framesText;
  std::string storageText;
  // Disk mode: the size of the frame's file and the free space after it was written.
  std::uint64_t frameBytes = 0;
  std::uint64_t freeBytes = 0;
};

// What a capture tells whoever follows it (the capture screen while it is the active screen,
// the command line). Any of them may be empty.
struct CaptureListener {
  std::function<void()> started;
  std::function<void(const CaptureProgress&)> frameStored;
  // The record item's text, on every display frame.
  std::function<void(const std::string& recordText)> elapsed;
  // The camera went away and is being opened again (away), or came back; also each time a frame
  // is skipped while it is away. skippedFrames counts this capture's frames that fell due while
  // the camera was away and its last picture was older than the interval.
  std::function<void(bool away, int skippedFrames)> cameraAway;
  // On the wall clock: a step overran or the machine was late, and the capture goes on at the
  // next slot; slots is how many went by without a frame.
  std::function<void(long long slots)> slotsSkipped;
  // The daily window is closed; the next frame waits for it to open at this wall-clock moment.
  std::function<void(std::int64_t opensMs)> windowClosed;
  // The sun's window begins days of midnight sun (frames all day) or of polar night (none).
  std::function<void(DaylightWindow::DayKind kind)> polarDays;
  // The capture's record (recordPathOf(tempDir)) is on storage as written last; the record of
  // a capture's end comes after stopped.
  std::function<void()> recordWritten;
  // The capture ended; problem says why when it could not go on, empty otherwise. The frames
  // are in captureArray (the last one whole on storage).
  std::function<void(const std::string& problem)> stopped;
};

// The interval capture engine: one frame at the start and one per interval, as PNG files in a
// numbered tmp/tempCaptured_N folder or as bitmaps in memory; elapsed time on every display
// frame; stops by the user, a frame count or a time limit. It draws nothing: it reports to its
// listeners. Encoding and writing run on a worker; the interval counts from the moment a
// frame's file is written, unless a schedule (setSchedule) puts the frames on the wall clock or
// in a daily window; the settings' window from the sun (captureWindow, location) keeps frames
// to it as well. Beside each disk capture folder a record (tempCaptured_N.xml) keeps
// the capture's settings and whether it ended, so a capture cut off by a crash or a power cut
// can be continued. Loop thread only.
class Capture {
 public:
  using ListenerId = Listeners<CaptureListener>::Id;

  // mediaFolder is read at each start (it may be filled in after the engine is made).
  Capture(EventLoop& loop, Files& files, Cam& cam, const std::filesystem::path& mediaFolder);
  Capture(Services& services, Cam& cam);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  static constexpr double kTickMs = 100;
  // Level 1 keeps a frame's encoding short, so the next frame is not pushed back far.
  static constexpr int kFrameCompressionLevel = 1;
  // Memory-mode frames may use this share of the memory available when the capture starts.
  static constexpr double kMemoryShare = 0.5;
  // The bound when the system does not say how much memory is available.
  static constexpr std::uint64_t kFallbackMemoryBytes = 512ull << 20;

  // Starts a capture with its own copy of settings (the capture screen's _tempSettings), so
  // nothing can change a capture under way. Null settings mean the defaults.
  void startCaptureHandler(const std::shared_ptr<const XmlRecord>& settings);
  // Continues the disk capture in folder (tmp/tempCaptured_N) with the settings it was started
  // with: numbering goes on after its last whole frame, the frame limit counts its earlier
  // frames, and the time counts as if its frames had come one per interval. A folder without
  // its record is a failure that says so.
  Status resumeCaptureHandler(const std::filesystem::path& folder);
  // The rules by which the captures that start from now on time their frames, on clock (which
  // must outlive the engine). Without them the interval counts from the end of each step, inside
  // the sun's window of the capture's settings (captureWindow at location) when they have one.
  void setSchedule(const ScheduleRules& rules, const WallClock& clock);
  // The clock whose time each frame records as the moment it was taken (in its PNG file, or
  // with its bitmap in memory); the system's unless given. clock must outlive the engine.
  void useWallClock(const WallClock& clock) { wallClock_ = &clock; }
  const WallClock& wallClock() const { return *wallClock_; }
  // Ends a running capture (does nothing otherwise); stopped is reported once the frame being
  // written is on storage.
  void stopCaptureHandler();
  // Ends a running capture as a shutdown does, but cleanly: every frame is kept and its record
  // stays unfinished, so that a later run continues it (unfinishedCapture()).
  void suspendCaptureHandler();
  bool running() const { return running_; }
  // The rules the current or last capture times its frames by; nothing when its interval alone
  // does.
  std::optional<ScheduleRules> scheduleRules() const {
    return schedule_ ? std::optional<ScheduleRules>(schedule_->rules()) : std::nullopt;
  }
  StorageMethod storageMethod() const { return settings_.storage; }

  // The latest capture folder that a run which did not end left unfinished with at least one
  // frame; nothing once this run has captured (its own capture is then the last one).
  std::optional<std::filesystem::path> unfinishedCapture() const;
  // How many whole frames a capture folder holds.
  std::size_t framesIn(const std::filesystem::path& folder) const;
  // The record kept beside a capture folder.
  static std::filesystem::path recordPathOf(const std::filesystem::path& folder);
  // The name capturedFrameK.png of frame K.
  static std::string frameName(int number);
  // The number K of a frame file capturedFrameK.png, or 0 for any other name.
  static int frameNumberOf(const std::string& name);
  // The frames of a capture folder that are whole (written under their final name, not empty),
  // by number. Any thread.
  static std::map<int, std::filesystem::path> wholeFramesIn(const Files& files,
                                                            const std::filesystem::path& folder);

  ListenerId listen(CaptureListener listener);
  // Safe from inside a report.
  void unlisten(ListenerId id);
  // Tells a listener that may outlive the engine whether there is still one to unlisten from.
  Lifetime::Watch watch() const { return lifetime_.watch(); }

  // "Camera lost, reconnecting …", and how many frames were skipped.
  static std::string cameraLostText(int skippedFrames);
  // "Behind the clock: 2 slots skipped".
  static std::string slotsSkippedText(long long slots);
  // "Midnight sun: the window is the whole day", or what a polar night means for the frames.
  static std::string polarDaysText(DaylightWindow::DayKind kind);
  // "mm:ss" under an hour, "hh:mm:ss" from an hour on; hours past 99 are written in full.
  static std::string formatElapsed(long long seconds);

  // The frames of the current or last capture; handed to the preview screen as imagesArray.
  FrameList captureArray;
  // The folder of the current or last disk-mode capture, and its number N.
  std::filesystem::path tempDir;
  int tmpNumber = 0;
  // The interval in milliseconds (99999 minutes do not fit 32 bits) and the frames stored so far.
  long long captureTimerRatio = 0;
  int captureFrames = 0;
  // Frames that fell due while the camera was away with no recent picture.
  int skippedFrames = 0;
  // The loop's clock at the start.
  double captureDuration = 0;
  // The elapsed-time text as last shown; empty before the first display frame.
  std::string _totalTime;
  std::shared_ptr<XmlRecord> _captureSettings;

  // The memory free for memory-mode frames; the system's by default (tests replace it).
  std::function<std::optional<std::uint64_t>()> availableMemory;
  // Does the file work; tests replace it (while no capture runs) with one that takes time.
  std::unique_ptr<CaptureWriter> writer;

 private:
  void begin(std::shared_ptr<XmlRecord> settings);
  // The rules of a capture with these settings: those of setSchedule, and the sun's window of
  // the settings unless those give a window; nothing when the interval alone times the frames.
  std::optional<ScheduleRules> rulesOf(const CaptureSettings& settings) const;
  void writeRecord(bool ended);
  bool limitReached() const;
  void armTimer();
  void stepDue();
  void getBitmapData();
  void followCamera();
  void storeOnDisk(std::shared_ptr<Bitmap> bitmap);
  void frameWritten(const std::filesystem::path& file, WriteOutcome outcome);
  bool storeInMemory(std::shared_ptr<Bitmap> bitmap);
  void reportFrame(const std::filesystem::path& file, const std::string& storageText,
                   const WriteOutcome& outcome = {});
  void stepDone();
  void timeCountHandler();
  void endCapture();
  void finish(const std::string& problem);
  std::string stoppedAfter() const;
  template <class Member, class... Args>
  void report(Member member, const Args&... args);

  EventLoop& loop_;
  Files& files_;
  Cam& cam_;
  const std::filesystem::path& mediaFolder_;
  CaptureSettings settings_;
  std::unique_ptr<Timer> captureTimer;
  std::optional<ScheduleRules> scheduleRules_;
  const WallClock* wallClock_ = &WallClock::system();
  // The current capture's schedule, when it has rules.
  std::optional<CaptureSchedule> schedule_;
  TaskId scheduleWait_ = 0;
  std::optional<std::int64_t> reportedOpening_;
  bool running_ = false;
  // A frame is on its way to storage; a stop waits for it.
  bool writing_ = false;
  bool stopWhenWritten_ = false;
  bool keepUnfinished_ = false;
  std::string problemWhenWritten_;
  // Tells the outcomes of an earlier capture from those of the current one.
  std::uint64_t generation_ = 0;
  TaskId frameTask_ = 0;
  std::uint64_t memoryBudget_ = 0;
  std::uint64_t memoryUsed_ = 0;
  bool capturedThisRun_ = false;
  bool cameraAway_ = false;
  Listeners<CaptureListener> listeners_;
  Lifetime lifetime_;
};

}  // namespace kadrel
