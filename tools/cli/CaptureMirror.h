#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "capture/Capture.h"
#include "capture/FrameMirror.h"
#include "cli/Command.h"
#include "platform/Lifetime.h"
#include "platform/ObjectStore.h"
#include "platform/Services.h"
#include "status/CaptureStatus.h"

namespace kadrel::cli {

// The frames and record of a capture copied to an object store as they are written (capture
// --mirror), what the mirror does told on the console and, when there is one, the status page.
// Loop thread only.
class CaptureMirror final : public FrameMirrorListener {
 public:
  // The store at address with the credentials of the environment, following engine; fails when
  // the credentials cannot be read. services and engine must outlive it.
  static Result<std::unique_ptr<CaptureMirror>> make(Services& services,
                                                     const ObjectStoreAddress& address,
                                                     Capture& engine, Console& console);
  ~CaptureMirror() override;
  CaptureMirror(const CaptureMirror&) = delete;
  CaptureMirror& operator=(const CaptureMirror&) = delete;

  // The page that shows how many frames wait; it must outlive this.
  void showOn(CaptureStatus& status);
  // The capture has ended: done runs once the store holds it as it is on disk, the record of its
  // end included when one is still to be written (recordToCome).
  void whenMirrored(bool recordToCome, std::function<void()> done);
  std::size_t waiting() const { return mirror_.waiting(); }

  void waitingChanged(std::size_t frames) override;
  void storeAway(const std::string& problem, double retryMs) override;
  void storeBack() override;
  void caughtUp() override;

 private:
  CaptureMirror(Services& services, std::shared_ptr<ObjectStore> store, Capture& engine,
                Console& console);
  void checkMirrored();

  Capture& engine_;
  Console& console_;
  FrameMirror mirror_;
  Capture::ListenerId listener_;
  CaptureStatus* status_ = nullptr;
  std::function<void()> mirrored_;
  bool recordToCome_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel::cli
