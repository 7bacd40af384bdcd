#include "ui/EventDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/Part.h"

namespace kadrel {
namespace {

TEST(EventDispatcher, AListenerRemovedDuringADispatchIsNotCalledByIt) {
  EventDispatcher dispatcher;
  std::vector<int> called;
  ListenerId second = 0;
  dispatcher.addEventListener("ping", [&](Event&) {
    called.push_back(1);
    dispatcher.removeEventListener(second);
  });
  second = dispatcher.addEventListener("ping", [&](Event&) { called.push_back(2); });
  Event ping("ping");
  dispatcher.dispatchEvent(ping);
  EXPECT_EQ(called, (std::vector<int>{1}));
}

TEST(EventDispatcher, RemovingAllOfATypeDuringADispatchStopsTheRest) {
  EventDispatcher dispatcher;
  std::vector<int> called;
  dispatcher.addEventListener("ping", [&](Event&) {
    called.push_back(1);
    dispatcher.removeEventListeners("ping");
  });
  dispatcher.addEventListener("ping", [&](Event&) { called.push_back(2); });
  Event ping("ping");
  dispatcher.dispatchEvent(ping);
  dispatcher.dispatchEvent(ping);
  EXPECT_EQ(called, (std::vector<int>{1}));
}

TEST(EventDispatcher, AListenerAddedDuringADispatchWaitsForTheNextOne) {
  EventDispatcher dispatcher;
  std::vector<int> called;
  dispatcher.addEventListener("ping", [&](Event&) {
    called.push_back(1);
    dispatcher.addEventListener("ping", [&](Event&) { called.push_back(2); });
  });
  Event ping("ping");
  dispatcher.dispatchEvent(ping);
  EXPECT_EQ(called, (std::vector<int>{1}));
  dispatcher.dispatchEvent(ping);
  EXPECT_EQ(called, (std::vector<int>{1, 1, 2}));
}

TEST(EventDispatcher, AListenerThatDestroysItsDispatcherEndsTheDispatch) {
  auto part = std::make_unique<Part>("doomed");
  std::vector<int> called;
  part->addEventListener("ping", [&](Event&) {
    called.push_back(1);
    part.reset();
  });
  part->addEventListener("ping", [&](Event&) { called.push_back(2); });
  Event ping("ping");
  part->dispatchEvent(ping);
  EXPECT_EQ(part, nullptr);
  EXPECT_EQ(called, (std::vector<int>{1}));
}

}  // namespace
}  // namespace kadrel
