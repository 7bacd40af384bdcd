#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/Cam.h"
#include "platform/Timer.h"
#include "platform/posix/AvailableMemory.h"
#include "ui/AppContext.h"
#include "ui/ScreenData.h"

namespace kadrel {

class Part;

// What the engine reports after each stored frame to a caller without the capture screen.
struct CaptureProgress {
  int frames = 0;
  // Disk mode: the file just written.
  std::filesystem::path file;
  double elapsedMs = 0;
  // The texts the capture screen would show in its frames and storage items.
  std::string framesText;
  std::string storageText;
};

// Where a capture goes when it ends: on to the preview (or home) screen, or only reported
// through onStopped (the command line).
enum class CaptureHandoff { Screens, Report };

// The interval capture engine: one frame at the start and one per interval, as PNG files in a
// numbered tmp/tempCaptured_N folder or as bitmaps in memory; elapsed time on every display
// frame; stops by the user, a frame count or a time limit, and hands the frames to the preview.
// Loop thread only.
class Capture {
 public:
  Capture(AppContext& context, Cam& cam);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  static constexpr double kTickMs = 100;
  // Frames are encoded on the loop thread inside the step, so speed counts more than size.
  static constexpr int kFrameCompressionLevel = 1;
  // How long the capture screen tells why a capture stopped before the preview opens.
  static constexpr double kProblemNoticeMs = 4000;
  // Memory-mode frames may use this share of the memory available when the capture starts.
  static constexpr double kMemoryShare = 0.5;
  // The bound when the system does not say how much memory is available.
  static constexpr std::uint64_t kFallbackMemoryBytes = 512ull << 20;

  // Starts a capture with a copy of the active capture screen's settings copy, so that the menu
  // cannot change a capture under way; its texts go into that screen's menu, and the stop moves
  // on to the preview or home screen.
  void startCaptureHandler();
  // Starts a capture with the given settings record.
  void startCapture(std::shared_ptr<XmlRecord> settings, CaptureHandoff handoff);
  // Ends a running capture (does nothing otherwise) and hands its frames on.
  void stopCaptureHandler();
  bool running() const { return running_; }

  // "mm:ss" under an hour, "hh:mm:ss" from an hour on; hours past 99 are written in full.
  static std::string formatElapsed(long long seconds);
  // A setting read as a whole number: leading digits only, "05" is 5, an empty text 0.
  static long long settingNumber(const std::string& text);

  // The frames of the current or last capture; handed to the preview screen as imagesArray.
  FrameList captureArray;
  // The folder of the current or last disk-mode capture, and its number N.
  std::filesystem::path tempDir;
  int tmpNumber = 0;
  // The interval in milliseconds (99999 minutes do not fit 32 bits) and the frames stored so far.
  long long captureTimerRatio = 0;
  int captureFrames = 0;
  // The loop's clock at the start.
  double captureDuration = 0;
  // The elapsed-time text as last shown; empty before the first display frame.
  std::string _totalTime;
  std::shared_ptr<XmlRecord> _captureSettings;

  std::function<void(const CaptureProgress&)> onFrameStored;
  // Runs when a capture ends; problem tells why when it could not go on, empty otherwise.
  std::function<void(const std::string& problem)> onStopped;
  // The memory free for memory-mode frames; the system's by default (tests replace it).
  std::function<std::optional<std::uint64_t>()> availableMemory = availableMemoryBytes;

 private:
  bool diskMode() const;
  void armTimer();
  void getBitmapData();
  bool storeOnDisk(std::shared_ptr<Bitmap> bitmap);
  bool storeInMemory(std::shared_ptr<Bitmap> bitmap);
  void reportFrame(const std::filesystem::path& file, const std::string& storageText);
  void timeCountHandler();
  void endCapture();
  void failCapture(const std::string& problem);
  void handOff();
  std::string stoppedAfter() const;
  // The text part of an item of the active capture screen's menu, or nothing.
  Part* menuText(const std::string& item);

  AppContext& context_;
  Cam& cam_;
  std::unique_ptr<Timer> captureTimer;
  CaptureHandoff handoff_ = CaptureHandoff::Screens;
  bool running_ = false;
  TaskId frameTask_ = 0;
  TaskId noticeTask_ = 0;
  std::uint64_t memoryBudget_ = 0;
  std::uint64_t memoryUsed_ = 0;
};

}  // namespace kadrel
