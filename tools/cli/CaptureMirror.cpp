#include "cli/CaptureMirror.h"

#include <cmath>

#include "capture/CapturePlan.h"
#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

std::string framesText(std::size_t frames) {
  return CapturePlan::framesText(static_cast<long long>(frames));
}

}  // namespace

Result<std::unique_ptr<CaptureMirror>> CaptureMirror::make(Services& services,
                                                           const ObjectStoreAddress& address,
                                                           Capture& engine, Console& console) {
  Result<ObjectStoreCredentials> credentials = ObjectStoreCredentials::fromEnvironment();
  if (!credentials) return credentials.status();
  std::shared_ptr<ObjectStore> store = makeObjectStore(address, std::move(*credentials));
  return std::unique_ptr<CaptureMirror>(
      new CaptureMirror(services, std::move(store), engine, console));
}

CaptureMirror::CaptureMirror(Services& services, std::shared_ptr<ObjectStore> store,
                             Capture& engine, Console& console)
    : engine_(engine), console_(console), mirror_(services, std::move(store)) {
  mirror_.listen(WeakRef<FrameMirrorListener>(*this, lifetime_.watch()));
  mirror_.mirror(engine);
  // After the mirror's own: the record it is told of counts as waiting before this runs.
  CaptureListener listener;
  listener.recordWritten = [this] {
    if (mirrored_) recordToCome_ = false;
  };
  listener_ = engine_.listen(std::move(listener));
}

CaptureMirror::~CaptureMirror() {
  engine_.unlisten(listener_);
}

void CaptureMirror::showOn(CaptureStatus& status) {
  status_ = &status;
  status.mirrorWaiting(mirror_.waiting());
}

void CaptureMirror::whenMirrored(bool recordToCome, std::function<void()> done) {
  recordToCome_ = recordToCome;
  mirrored_ = std::move(done);
  if (mirror_.waiting() > 0) {
    console_.out << fillIn(tr("Mirroring what is left: {1}; Ctrl+C leaves them on disk"),
                           {framesText(mirror_.waiting())})
                 << std::endl;
  }
  checkMirrored();
}

void CaptureMirror::checkMirrored() {
  if (!mirrored_ || recordToCome_ || !mirror_.idle()) return;
  std::exchange(mirrored_, {})();
}

void CaptureMirror::waitingChanged(std::size_t frames) {
  if (status_) status_->mirrorWaiting(frames);
}

void CaptureMirror::storeAway(const std::string& problem, double retryMs) {
  console_.out << fillIn(tr("Mirror away ({1} waiting), next try in {2} s: {3}"),
                         {framesText(mirror_.waiting()),
                          std::to_string(std::llround(retryMs / 1000)), problem})
               << std::endl;
}

void CaptureMirror::storeBack() {
  console_.out << fillIn(tr("Mirror back, {1} to copy"), {framesText(mirror_.waiting())})
               << std::endl;
}

void CaptureMirror::caughtUp() {
  checkMirrored();
}

}  // namespace kadrel::cli
