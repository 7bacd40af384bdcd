#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "format/Bitmap.h"

namespace kadrel {

// The pixel memory of decoded frames, kept for the frames that follow: a render decodes a
// picture of one size for every frame, and fresh memory of that size costs the system a page
// fault for every 4 KiB and a zeroing pass, which together take longer than inflating it.
//
// Any thread. Memory comes back when the last holder of a shared bitmap lets go; at most the
// given number of spare buffers are kept, and none once the pool is gone.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  static std::shared_ptr<FramePool> make(std::size_t spares);

  // Memory an earlier frame used, or an empty buffer when none is spare.
  std::vector<std::uint32_t> take();
  // bitmap, shared; its pixel memory comes back here when it is let go.
  std::shared_ptr<Bitmap> share(Bitmap bitmap);
  // Frees the spare buffers (a render ended).
  void clear();

 private:
  explicit FramePool(std::size_t spares) : spares_(spares) {}
  void giveBack(std::vector<std::uint32_t> pixels);

  const std::size_t spares_;
  std::mutex mutex_;
  std::vector<std::vector<std::uint32_t>> free_;
};

}  // namespace kadrel
