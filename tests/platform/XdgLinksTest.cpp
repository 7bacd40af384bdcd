#include "platform/posix/XdgLinks.h"

#include <gtest/gtest.h>

namespace kadrel {
namespace {

// An address that starts with "-" would reach xdg-open as an option; none is opened.
TEST(XdgLinks, RefusesWhatIsNoAddress) {
  XdgLinks links;
  for (const std::string address : {"", "-", "--help", "--manual", "-x https://example.org"}) {
    SCOPED_TRACE("'" + address + "'");
    const Status opened = links.open(address);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Not an address: " + address);
  }
}

}  // namespace
}  // namespace kadrel
