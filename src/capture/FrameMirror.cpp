/*
 * Keeps the books of a mirrored capture on the loop, while copier threads read the files and talk
 * to the store. follow() resets the state and calls pump(), which first asks for a listing and
 * then starts copies up to the limit. Work hands its outcome to copied() as a Sent; that settles
 * what waits and what is being sent, then pumps again or, through failed(), sets a timer that
 * will.
 */
#include "capture/FrameMirror.h"

#include <algorithm>
#include <map>
#include <utility>

#include "capture/Capture.h"

namespace kadrel {

// How one piece of work on a copier thread ended.
struct FrameMirror::Sent {
  enum class Kind { Listing, Frame, Record };
  Kind kind = Kind::Frame;
  // The value of generation_ when the work was queued, by which copied() tells whether follow()
  // has moved on since.
  std::uint64_t generation = 0;
  int frame = 0;
  Status status;
  // The file was gone from disk: there is nothing to copy.
  bool vanished = false;
  // A listing: the whole frames on disk, and those of them the store holds at the same size.
  std::set<int> onDisk;
  std::set<int> held;
};

FrameMirror::FrameMirror(Services& services, std::shared_ptr<ObjectStore> store, Limits limits)
    : services_(services),
      store_(std::move(store)),
      limits_(limits),
      copiers_(static_cast<int>(std::max<std::size_t>(limits.inFlight, 1))) {}

FrameMirror::~FrameMirror() {
  // The lambdas given to the capture hold this, so they must be taken off before the mirror goes.
  if (capture_) capture_->unlisten(captureListener_);
  lifetime_.end();
}

void FrameMirror::mirror(Capture& capture) {
  if (capture_) capture_->unlisten(captureListener_);
  capture_ = WeakRef<Capture>(capture, capture.watch());
  CaptureListener listener;
  listener.started = [this] {
    // leave() takes effect here, at the next start: until then left_ stays false and the running
    // capture's frames and closing record still pass.
    left_ = leaving_;
    if (!left_ && capture_->storageMethod() == StorageMethod::Disk) follow(capture_->tempDir);
  };
  listener.frameStored = [this](const CaptureProgress& progress) {
    if (!left_) frameAdded(progress.file);
  };
  listener.recordWritten = [this] {
    if (!left_) recordChanged();
  };
  captureListener_ = capture.listen(std::move(listener));
}

std::string FrameMirror::keyOf(const std::filesystem::path& file) const {
  return folder_.filename().string() + "/" + file.filename().string();
}

std::filesystem::path FrameMirror::frameFile(int frame) const {
  return folder_ / Capture::frameName(frame);
}

void FrameMirror::follow(const std::filesystem::path& folder) {
  // inFlight_ is not reset, because work of the earlier capture still comes back to copied() and
  // is counted down there. A retry left standing would hold pump() back, so it is cancelled below.
  ++generation_;
  folder_ = folder;
  waiting_.clear();
  sending_.clear();
  recordWaiting_ = true;
  recordSending_ = false;
  known_ = false;
  listing_ = false;
  retryMs_ = 0;
  if (retryTask_) services_.loop.cancel(retryTask_);
  retryTask_ = 0;
  pump();
}

void FrameMirror::frameAdded(const std::filesystem::path& file) {
  if (folder_.empty() || file.empty() || file.parent_path() != folder_) return;
  const int frame = Capture::frameNumberOf(file.filename().string());
  if (frame <= 0 || !waiting_.insert(frame).second) return;
  reportWaiting();
  pump();
}

void FrameMirror::recordChanged() {
  if (folder_.empty()) return;
  recordWaiting_ = true;
  pump();
}

void FrameMirror::pump() {
  // Nothing starts while a retry is set. The record goes first, then frames by rising number, as
  // the set keeps them: with a limit of 4, frame 3 being sent and the record and frames 5 to 8
  // waiting, this starts the record, 5 and 6, and leaves 7 and 8.
  if (folder_.empty() || retryTask_) return;
  if (!known_) {
    if (!listing_) learnWhatTheStoreHolds();
    return;
  }
  if (recordWaiting_ && !recordSending_ && inFlight_ < limits_.inFlight) sendRecord();
  for (const int frame : waiting_) {
    if (inFlight_ >= limits_.inFlight) break;
    if (!sending_.contains(frame)) send(frame);
  }
}

// Runs work on a copier thread and hands what it returns to copied() on the loop.
template <class Work>
void FrameMirror::onCopier(Work work) {
  ++inFlight_;
  copiers_.run(
      [work = std::move(work), watch = lifetime_.watch(),
       done = std::make_shared<BackgroundWork>(services_.loop),
       copied = lifetime_.guard([this](const Sent& sent) { this->copied(sent); })]() mutable {
        // Work queued behind a mirror that is gone is not begun.
        if (!watch.alive()) return;
        done->finish([copied, sent = work()]() mutable { copied(sent); });
      });
}

void FrameMirror::learnWhatTheStoreHolds() {
  listing_ = true;
  // The work runs off the loop, so it takes copies of folder_ and generation_ and never touches
  // the mirror. files is a reference into Services, which must outlive a running copy.
  onCopier([store = store_, &files = services_.files, folder = folder_, generation = generation_] {
    Sent sent;
    sent.kind = Sent::Kind::Listing;
    sent.generation = generation;
    const std::map<int, std::filesystem::path> frames = Capture::wholeFramesIn(files, folder);
    for (const auto& entry : frames) sent.onDisk.insert(entry.first);
    // The slash keeps the prefix "tempCaptured_1" from also matching keys under "tempCaptured_12".
    const std::string keyPrefix = folder.filename().string() + "/";
    Result<std::vector<ObjectInfo>> listed = store->list(keyPrefix);
    if (!listed) {
      sent.status = listed.status();
      return sent;
    }
    std::map<std::string, std::uint64_t> sizes;
    for (const ObjectInfo& object : *listed) sizes[object.key] = object.size;
    // A stored frame counts only at the size on disk: with 1, 2 and 3 on disk, 1 stored whole and
    // 2 stored shorter, only 1 is held, and 2 and 3 are sent.
    for (const auto& [frame, file] : frames) {
      const auto stored = sizes.find(keyPrefix + file.filename().string());
      if (stored != sizes.end() && stored->second == files.size(file)) sent.held.insert(frame);
    }
    return sent;
  });
}

void FrameMirror::send(int frame) {
  sending_.insert(frame);
  const std::filesystem::path file = frameFile(frame);
  onCopier([store = store_, &files = services_.files, file, key = keyOf(file),
            generation = generation_, frame] {
    Sent sent;
    sent.generation = generation;
    sent.frame = frame;
    sent.vanished = !files.exists(file);
    // A vanished file leaves status at its default, as a good listing does, so copied() drops the
    // frame instead of retrying it.
    if (!sent.vanished) sent.status = store->putFile(key, file);
    return sent;
  });
}

void FrameMirror::sendRecord() {
  // Cleared before the copy starts, so that a recordChanged() during the copy sets it again and
  // the newer record is sent afterwards.
  recordWaiting_ = false;
  recordSending_ = true;
  const std::filesystem::path record = Capture::recordPathOf(folder_);
  onCopier([store = store_, &files = services_.files, record,
            key = folder_.filename().string() + ".xml", generation = generation_] {
    Sent sent;
    sent.kind = Sent::Kind::Record;
    sent.generation = generation;
    sent.vanished = !files.exists(record);
    if (!sent.vanished) sent.status = store->putFile(key, record);
    return sent;
  });
}

void FrameMirror::copied(const Sent& sent) {
  // Counted down before the generation check, since work of an earlier capture took a place too.
  --inFlight_;
  if (sent.generation != generation_) return;
  switch (sent.kind) {
    case Sent::Kind::Listing:
      // The frames on disk wait whether or not the store could say what it holds.
      listing_ = false;
      known_ = sent.status.ok();
      waiting_.insert(sent.onDisk.begin(), sent.onDisk.end());
      for (const int frame : sent.held) waiting_.erase(frame);
      reportWaiting();
      break;
    case Sent::Kind::Frame:
      sending_.erase(sent.frame);
      if (sent.status) {
        waiting_.erase(sent.frame);
        reportWaiting();
      }
      break;
    case Sent::Kind::Record:
      recordSending_ = false;
      if (!sent.status) recordWaiting_ = true;
      break;
  }
  // A failed frame is still in waiting_, and a failed listing leaves known_ false, so the retry's
  // pump() takes up either again.
  if (!sent.status) return failed(sent.status.error());
  if (retryMs_ > 0) {
    retryMs_ = 0;
    if (listener_) listener_->storeBack();
  }
  pump();
  // Asked after pump(), which may just have started more work.
  if (idle() && listener_) listener_->caughtUp();
}

void FrameMirror::failed(const std::string& problem) {
  // Copies that were under way together fail together: one wait for all of them.
  if (retryTask_) return;
  // With the default limits the waits run 1000, 2000, 4000 and so on to 256000 ms, then stay at
  // 300000.
  retryMs_ = retryMs_ > 0 ? std::min(retryMs_ * 2, limits_.lastRetryMs) : limits_.firstRetryMs;
  retryTask_ = services_.loop.delay(retryMs_, lifetime_.guard([this] {
    // Must be cleared first, or pump() would return at once.
    retryTask_ = 0;
    pump();
  }));
  if (listener_) listener_->storeAway(problem, retryMs_);
}

void FrameMirror::reportWaiting() {
  if (listener_) listener_->waitingChanged(waiting_.size());
}

}  // namespace kadrel
