#include "format/Result.h"
#include "format/Status.h"

#include <gtest/gtest.h>

namespace kadrel {
namespace {

TEST(StatusTest, AFailureIsAFailureWhateverItsMessage) {
  struct Case {
    Status status;
    bool ok;
  };
  const Case cases[] = {
      {Status(), true},
      {Status::failure("The disk is full"), false},
      {Status::failure(""), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status.ok(), c.ok) << "message \"" << c.status.error() << "\"";
    EXPECT_EQ(static_cast<bool>(c.status), c.ok);
  }
  EXPECT_FALSE(Result<int>::failure("").ok()) << "a result carries the failure it was made from";
  EXPECT_TRUE(Result<int>(5).ok());
}

}  // namespace
}  // namespace kadrel
