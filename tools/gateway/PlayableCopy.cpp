#include "PlayableCopy.h"

#include <fstream>
#include <memory>
#include <optional>

#include "format/Png.h"
#include "platform/Files.h"
#include "platform/RealtimeLoop.h"
#include "platform/Translation.h"
#include "platform/VideoDecoderPlugin.h"
#include "video/FlvReader.h"
#include "video/Mp4Writer.h"

namespace kadrel {

namespace {

// Frames decoded ahead of the encoder: enough to keep both threads busy, few enough that
// pictures of the largest size stay within a few hundred megabytes.
constexpr int kFramesAhead = 3;
// The frame rates a player shows; anything else in a file's metadata is damage.
constexpr double kHighestFrameRate = 240;

}  // namespace

PlayableCopy::PlayableCopy(std::filesystem::path folder,
                           std::function<void(const std::string&)> log)
    : folder_(std::move(folder)), log_(std::move(log)), thread_([this] { run(); }) {}

PlayableCopy::~PlayableCopy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

PlayableCopy::State PlayableCopy::request(const std::string& id,
                                          const std::filesystem::path& source) {
  std::lock_guard lock(mutex_);
  if (Files().exists(videoOf(id))) return State::Ready;
  const auto [known, added] = states_.try_emplace(id, State::Making);
  if (added) {
    queue_.emplace_back(id, source);
    wake_.notify_one();
  }
  return known->second;
}

void PlayableCopy::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const auto [id, source] = queue_.front();
    queue_.pop_front();
    lock.unlock();
    const Status made = make(id, source);
    if (log_) {
      log_(made ? fillIn(tr("playable copy of {1} made"), {id})
                : fillIn(tr("playable copy of {1} failed: {2}"), {id, made.error()}));
    }
    lock.lock();
    if (made) {
      states_.erase(id);
    } else {
      states_[id] = State::Failed;
    }
  }
}

Status PlayableCopy::make(const std::string& id, const std::filesystem::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return Status::failure("the published video cannot be read");
  const FlvSummary summary = FlvReader::summarize(in);
  if (!summary.status) return summary.status;
  if (!(summary.frameRate > 0 && summary.frameRate <= kHighestFrameRate)) {
    return Status::failure("the video's frame rate is not one a player shows");
  }
  Result<std::unique_ptr<VideoDecoder>> decoder = VideoDecoderPlugin::open(source);
  if (!decoder) return decoder.status();
  Result<std::optional<VideoFrame>> first = (*decoder)->next();
  if (!first) return first.status();
  if (!*first) return Status::failure("the video holds no frames");
  Files files;
  if (Status poster = files.write(posterOf(id), png::encode(*(*first)->bitmap)); !poster) {
    return poster;
  }
  const Status encoded = encode(**decoder, std::move(**first), videoOf(id), summary.frameRate);
  // A poster without its video would promise a player that the page does not show.
  if (!encoded) files.remove(posterOf(id)).ignoreFailure();
  return encoded;
}

Status PlayableCopy::encode(VideoDecoder& decoder, VideoFrame first,
                            const std::filesystem::path& output, double frameRate) {
  RealtimeLoop loop;
  Files files;
  Mp4Writer writer(files);
  Status result = writer.createFile(loop, output, first.bitmap->width(), first.bitmap->height(),
                                    frameRate, decoder.durationSeconds());
  if (!result) return result;
  std::optional<VideoFrame> waiting = std::move(first);
  int inFlight = 0;
  bool ending = false;
  std::function<void()> feed = [&] {
    while (result && waiting && inFlight < kFramesAhead && !stopping_) {
      ++inFlight;
      Status handed = writer.saveFrame(std::move(waiting->bitmap), [&](Status saved) {
        --inFlight;
        if (result && !saved) result = saved;
        feed();
      });
      if (result && !handed) result = handed;
      Result<std::optional<VideoFrame>> next = decoder.next();
      if (result && !next) result = next.status();
      waiting = next ? std::move(*next) : std::nullopt;
    }
    if (inFlight > 0 || ending) return;
    ending = true;
    if (result && stopping_) result = Status::failure("the gateway stopped");
    const auto quit = [&](Status closed) {
      if (result) result = closed;
      loop.quit();
    };
    const Status closing = result ? writer.closeFile(quit) : writer.discardFile(quit);
    if (!closing) {
      result = closing;
      loop.quit();
    }
  };
  loop.post(feed);
  loop.run();
  return result;
}

}  // namespace kadrel
