#include "platform/WeakRef.h"

#include <gtest/gtest.h>

#include <memory>

namespace kadrel {
namespace {

struct Listener {
  int reports = 0;
  Lifetime::Watch lifetime() const { return lifetime_.watch(); }
  Lifetime lifetime_;
};

TEST(WeakRefTest, ReadsAsNothingOnceItsTargetHasEnded) {
  auto listener = std::make_unique<Listener>();
  const WeakRef<Listener> held = weakRef(*listener);
  ASSERT_EQ(held.get(), listener.get());
  held->reports += 1;
  EXPECT_EQ(listener->reports, 1);
  const Listener* gone = listener.get();
  listener.reset();
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_FALSE(held);
  EXPECT_TRUE(held.refersTo(gone)) << "still tells which target it was made for";
}

TEST(WeakRefTest, AnEmptyOrResetReferenceReadsAsNothing) {
  Listener listener;
  WeakRef<Listener> held;
  EXPECT_EQ(held.get(), nullptr);
  held = weakRef(listener);
  EXPECT_TRUE(held);
  held.reset();
  EXPECT_EQ(held.get(), nullptr);
  EXPECT_FALSE(held.refersTo(&listener));
}

TEST(WeakRefTest, ATargetThatEndsItsLifetimeEarlyReadsAsGone) {
  Listener listener;
  const WeakRef<Listener> held = weakRef(listener);
  listener.lifetime_.end();
  EXPECT_EQ(held.get(), nullptr);
}

}  // namespace
}  // namespace kadrel
