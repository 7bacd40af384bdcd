#include "video/FramePool.h"

#include <gtest/gtest.h>

#include "format/Png.h"

namespace kadrel {
namespace {

Bitmap picture(int width, int height, std::uint32_t colour) {
  return Bitmap(width, height, true, colour);
}

// A picture's memory goes back to the pool only once its last holder lets go, and a picture
// decoded into memory of another picture shows none of the old one.
TEST(FramePool, MemoryComesBackOnlyWhenTheLastHolderLetsGo) {
  auto pool = FramePool::make(2);
  std::shared_ptr<Bitmap> first = pool->share(picture(4, 3, 0xFF112233));
  const std::uint32_t* memory = first->pixels().data();
  std::shared_ptr<const Bitmap> second = first;
  first.reset();
  EXPECT_TRUE(pool->take().empty()) << "a holder is left";
  second.reset();
  std::vector<std::uint32_t> reused = pool->take();
  EXPECT_EQ(reused.data(), memory);
  EXPECT_TRUE(pool->take().empty()) << "given out once";

  const Bitmap other = picture(2, 2, 0xFF00FF00);
  Result<Bitmap> decoded = png::decode(png::encode(other), {}, std::move(reused));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->pixels(), other.pixels());
  EXPECT_EQ(decoded->pixels().data(), memory) << "decoded in place";
}

TEST(FramePool, KeepsAtMostItsSparesAndNothingOnceGone) {
  auto pool = FramePool::make(1);
  auto a = pool->share(picture(2, 2, 0xFF000001));
  auto b = pool->share(picture(2, 2, 0xFF000002));
  a.reset();
  b.reset();
  EXPECT_FALSE(pool->take().empty());
  EXPECT_TRUE(pool->take().empty()) << "one spare only";

  auto late = pool->share(picture(2, 2, 0xFF000003));
  pool->clear();
  pool.reset();
  late.reset();  // the pool is gone: the memory is simply freed
}

}  // namespace
}  // namespace kadrel
