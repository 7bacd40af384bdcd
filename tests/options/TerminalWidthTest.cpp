#include "options/TerminalWidth.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "support/ScopedEnvironment.h"

namespace kadrel {
namespace {

// A pseudo-terminal whose window is columns wide.
class Terminal {
 public:
  explicit Terminal(unsigned short columns) {
    main_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (main_ < 0 || ::grantpt(main_) != 0 || ::unlockpt(main_) != 0) return;
    winsize size{};
    size.ws_col = columns;
    size.ws_row = 24;
    ::ioctl(main_, TIOCSWINSZ, &size);
    side_ = ::open(::ptsname(main_), O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (side_ >= 0) ::close(side_);
    if (main_ >= 0) ::close(main_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  int fd() const { return side_; }

 private:
  int main_ = -1;
  int side_ = -1;
};

TEST(TerminalWidth, ATerminalGivesItsWidthAndAnythingElseEighty) {
  ScopedEnvironment noColumns("COLUMNS", std::nullopt);
  Terminal terminal(97);
  ASSERT_GE(terminal.fd(), 0);
  EXPECT_EQ(terminalWidth(terminal.fd()), 97u);
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_EQ(terminalWidth(pipe[1]), 80u);
  ::close(pipe[0]);
  ::close(pipe[1]);
  EXPECT_EQ(terminalWidth(-1), 80u);
}

TEST(TerminalWidth, ColumnsChoosesTheWidthWhenItHoldsOne) {
  Terminal terminal(97);
  ASSERT_GE(terminal.fd(), 0);
  const struct {
    const char* columns;
    std::size_t width;
  } cases[] = {{"132", 132}, {"40", 40}, {"", 97},    {"wide", 97},
               {"0", 97},    {"-5", 97}, {"80x", 97}, {"99999999999999999999", 97}};
  for (const auto& c : cases) {
    ScopedEnvironment columns("COLUMNS", std::string(c.columns));
    EXPECT_EQ(terminalWidth(terminal.fd()), c.width) << "COLUMNS=" << c.columns;
  }
}

}  // namespace
}  // namespace kadrel
