#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "capture/Capture.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/ObjectStore.h"
#include "platform/Services.h"
#include "platform/WeakRef.h"
#include "platform/WorkerPool.h"

namespace kadrel {

// What the mirror tells whoever follows it (the command line, a status page). Loop thread.
class FrameMirrorListener {
 public:
  virtual ~FrameMirrorListener() = default;
  // Frames of the capture that are on disk and not yet in the store, after each change.
  virtual void waitingChanged(std::size_t frames) = 0;
  // A copy failed: the store is away (problem says how); the next try is in retryMs.
  virtual void storeAway(const std::string& problem, double retryMs) = 0;
  // The store answered again after it was away.
  virtual void storeBack() = 0;
  // The store holds the capture as it is on disk: nothing waits, nothing is under way.
  virtual void caughtUp() = 0;
};

// Copies a disk capture to an object store as it is written, so that its frames are elsewhere
// when the camera is lost: each whole frame as FOLDER/capturedFrameK.png and the record as
// FOLDER.xml under the store's prefix (FOLDER being the capture folder's name). Copies run on
// threads of the mirror's own, at most Limits::inFlight at a time, oldest frame first; frames are
// read from disk when they are sent, never held. A failed copy leaves the frame waiting on disk and
// the mirror tries again after 1 s, then 2 s, 4 s … up to 5 min between tries, on the loop's clock,
// until the store answers. What the store already holds is learnt from a listing of it when the
// mirror begins, so a capture continued after a crash sends only what is missing. Loop thread only.
class FrameMirror {
 public:
  struct Limits {
    std::size_t inFlight = 4;
    double firstRetryMs = 1000;
    double lastRetryMs = 5 * 60 * 1000;
  };

  // store may be used from the pool's threads; it must be thread-safe (every ObjectStore is).
  FrameMirror(Services& services, std::shared_ptr<ObjectStore> store)
      : FrameMirror(services, std::move(store), Limits{}) {}
  FrameMirror(Services& services, std::shared_ptr<ObjectStore> store, Limits limits);
  // Copies under way finish on their threads (within the store's bounds) and their outcomes are
  // dropped; those not begun are not begun.
  ~FrameMirror();
  FrameMirror(const FrameMirror&) = delete;
  FrameMirror& operator=(const FrameMirror&) = delete;

  // Follows capture from now on: each disk capture it starts or continues, with its frames and
  // record as they are written.
  void mirror(Capture& capture);
  // Follows no further capture of the one mirror() named: the one under way, or last ended, is
  // still copied whole, its closing record included.
  void leave() { leaving_ = true; }
  // Mirrors the capture in folder (tmp/tempCaptured_N): its whole frames on disk that the store
  // does not hold, its record, then what frameAdded and recordChanged add.
  void follow(const std::filesystem::path& folder);
  // A whole frame of the followed capture is on disk.
  void frameAdded(const std::filesystem::path& file);
  // The followed capture's record was written again.
  void recordChanged();

  // Frames on disk not yet in the store (those being sent among them).
  std::size_t waiting() const { return waiting_.size(); }
  // A capture is followed: follow() was called.
  bool following() const { return !folder_.empty(); }
  // Nothing waits and nothing is under way: the store holds the capture as it is on disk.
  bool idle() const { return known_ && waiting_.empty() && !recordWaiting_ && inFlight_ == 0; }

  void listen(WeakRef<FrameMirrorListener> listener) { listener_ = std::move(listener); }
  Lifetime::Watch watch() const { return lifetime_.watch(); }

  // The store's key of a file of the followed capture.
  std::string keyOf(const std::filesystem::path& file) const;

 private:
  struct Sent;
  template <class Work>
  void onCopier(Work work);
  void pump();
  void learnWhatTheStoreHolds();
  void send(int frame);
  void sendRecord();
  void copied(const Sent& outcome);
  void failed(const std::string& problem);
  void reportWaiting();
  std::filesystem::path frameFile(int frame) const;

  Services& services_;
  std::shared_ptr<ObjectStore> store_;
  const Limits limits_;
  std::filesystem::path folder_;
  // Bumped by follow(): outcomes of an earlier capture are dropped.
  std::uint64_t generation_ = 0;
  // Numbers of the frames not yet in the store, and those of them being sent.
  std::set<int> waiting_;
  std::set<int> sending_;
  bool recordWaiting_ = false;
  bool recordSending_ = false;
  // The listing of the store has come; until then nothing is sent.
  bool known_ = false;
  bool listing_ = false;
  std::size_t inFlight_ = 0;
  // The wait before the next try; 0 while the store answers.
  double retryMs_ = 0;
  TaskId retryTask_ = 0;
  WeakRef<FrameMirrorListener> listener_;
  WeakRef<Capture> capture_;
  Capture::ListenerId captureListener_ = 0;
  // leave() was called; left once the next capture starts, whose frames are not ours.
  bool leaving_ = false;
  bool left_ = false;
  // Threads of the mirror's own: a copy may wait a minute on a store that stalls, which must hold
  // back no other work of the program.
  WorkerPool copiers_;
  Lifetime lifetime_;
};

}  // namespace kadrel
