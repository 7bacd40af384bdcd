#include "video/FramePool.h"

namespace kadrel {

std::shared_ptr<FramePool> FramePool::make(std::size_t spares) {
  return std::shared_ptr<FramePool>(new FramePool(spares));
}

std::vector<std::uint32_t> FramePool::take() {
  std::lock_guard lock(mutex_);
  if (free_.empty()) return {};
  std::vector<std::uint32_t> pixels = std::move(free_.back());
  free_.pop_back();
  return pixels;
}

std::shared_ptr<Bitmap> FramePool::share(Bitmap bitmap) {
  return std::shared_ptr<Bitmap>(new Bitmap(std::move(bitmap)),
                                 [pool = weak_from_this()](Bitmap* gone) {
                                   if (std::shared_ptr<FramePool> owner = pool.lock()) {
                                     owner->giveBack(std::move(gone->pixels()));
                                   }
                                   delete gone;
                                 });
}

void FramePool::clear() {
  std::vector<std::vector<std::uint32_t>> spare;
  std::lock_guard lock(mutex_);
  spare.swap(free_);
}

void FramePool::giveBack(std::vector<std::uint32_t> pixels) {
  std::lock_guard lock(mutex_);
  if (free_.size() < spares_) free_.push_back(std::move(pixels));
}

}  // namespace kadrel
