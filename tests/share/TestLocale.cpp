// With KADREL_TEST_LOCALE naming a single-byte locale ("de_DE.ISO-8859-1"), every test of this
// program runs under it, as the app runs under the user's locale: ctest runs the program once
// so, beside the run in the C locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/SingleByteLocale.h"

namespace kadrel {
namespace {

class TestLocale : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv("KADREL_TEST_LOCALE");
    if (!name) return;
    locale_ = std::make_unique<SingleByteLocale>(name);
    ASSERT_EQ(locale_->problem(), "");
  }
  void TearDown() override { locale_.reset(); }

 private:
  std::unique_ptr<SingleByteLocale> locale_;
};

const testing::Environment* const registered = testing::AddGlobalTestEnvironment(new TestLocale);

}  // namespace
}  // namespace kadrel
