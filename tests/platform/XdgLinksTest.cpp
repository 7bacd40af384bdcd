#include "platform/posix/XdgLinks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "support/ScopedEnvironment.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// A PATH of one empty folder, where a test may put a stand-in xdg-open.
class StandInPath {
 public:
  StandInPath()
      : folder_(fs::temp_directory_path() /
                ("kadrel-xdg-" + std::to_string(::getpid()) + "-" + std::to_string(next_++))) {
    fs::create_directories(folder_);
    path_.emplace("PATH", folder_.string());
  }
  ~StandInPath() {
    path_.reset();
    fs::remove_all(folder_);
  }
  fs::path folder() const { return folder_; }

 private:
  static inline int next_ = 0;
  fs::path folder_;
  std::optional<ScopedEnvironment> path_;
};

struct LinksFixture : testing::Test {
  // Runs the loop until a report came or 10 s of real time passed: xdg-open is a real process.
  void waitForReportOrExit(const fs::path& exited) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reports.empty() && std::chrono::steady_clock::now() < deadline) {
      loop.runUntilIdle();
      if (fs::exists(exited) && reports.empty()) {
        // The stand-in ended: give its waiting thread a moment to post what it saw.
        for (int i = 0; i < 50 && reports.empty(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          loop.runUntilIdle();
        }
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  VirtualLoop loop;
  std::vector<std::string> reports;
  XdgLinks links{loop, [this](const std::string& message) { reports.push_back(message); }};
};

// An address that starts with "-" would reach xdg-open as an option; none is opened.
TEST_F(LinksFixture, RefusesWhatIsNoAddress) {
  for (const std::string address : {"", "-", "--help", "--manual", "-x https://example.org"}) {
    SCOPED_TRACE("'" + address + "'");
    const Status opened = links.open(address);
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), "Not an address: " + address);
  }
}

TEST_F(LinksFixture, WithoutXdgOpenTheOpenSaysNoProgramOpensTheLink) {
  StandInPath empty;
  const Status opened = links.open("mailto:someone@example.org?subject=Kadrel");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "No program on this computer opens mailto: links");
  EXPECT_EQ(links.open("HTTPS://kadrel.example.org").error(),
            "No program on this computer opens https: links");
}

// The address reaches xdg-open as one argument, blanks, quotes and semicolons untouched; an
// xdg-open that fails is reported once, on the loop; one that succeeds is not.
TEST_F(LinksFixture, AFailingXdgOpenIsReportedOnTheLoopAndTheAddressIsOneArgument) {
  const struct {
    int exitCode;
    std::vector<std::string> expected;
  } cases[] = {{3, {"No program on this computer opens mailto: links"}}, {0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE("exit " + std::to_string(c.exitCode));
    reports.clear();
    StandInPath path;
    const fs::path folder = path.folder();
    std::ofstream(folder / "xdg-open")
        << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << (folder / "seen.tmp").string()
        << "'\n/bin/mv '" << (folder / "seen.tmp").string() << "' '" << (folder / "seen").string()
        << "'\nexit " << c.exitCode << "\n";
    fs::permissions(folder / "xdg-open", fs::perms::owner_all);
    const std::string address =
        "mailto:a@example.org?subject=it's; $(touch " + (folder / "x").string() + ") & more";
    ASSERT_TRUE(links.open(address).ok());
    waitForReportOrExit(folder / "seen");
    EXPECT_EQ(reports, c.expected);
    std::ifstream seen(folder / "seen");
    std::string arguments((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
    EXPECT_EQ(arguments, "1|" + address);
    EXPECT_FALSE(fs::exists(folder / "x")) << "nothing in the address ran";
  }
}

// What "xdg-mime query default x-scheme-handler/SCHEME" names decides: a desktop file is a
// handler; nothing, a failure or no xdg-mime at all is none; what is no scheme never reaches it.
TEST_F(LinksFixture, ASchemeHasAHandlerWhenXdgMimeNamesOne) {
  const struct {
    const char* what;
    std::string scheme;
    std::optional<std::string> script;  // the stand-in's output and exit; nothing: no xdg-mime
    bool handled;
    std::string arguments;  // as the stand-in saw them; empty: it did not run
  } cases[] = {
      {"named", "sms", "echo org.example.Messages.desktop; exit 0", true,
       "3|query default x-scheme-handler/sms"},
      {"nothing named", "sms", "exit 0", false, "3|query default x-scheme-handler/sms"},
      {"blank", "sms", "echo '  '; exit 0", false, "3|query default x-scheme-handler/sms"},
      {"failed", "sms", "echo org.example.Messages.desktop; exit 4", false,
       "3|query default x-scheme-handler/sms"},
      {"no xdg-mime", "sms", std::nullopt, false, ""},
      {"no scheme", "sms;touch x", "echo org.example.Messages.desktop", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StandInPath path;
    const fs::path folder = path.folder();
    if (c.script) {
      std::ofstream(folder / "xdg-mime")
          << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$*\" > '" << (folder / "seen").string() << "'\n"
          << *c.script << "\n";
      fs::permissions(folder / "xdg-mime", fs::perms::owner_all);
    }
    std::optional<bool> answer;
    links.hasHandler(c.scheme, [&answer](bool handled) { answer = handled; });
    EXPECT_FALSE(answer.has_value()) << "the answer comes on the loop, later";
    // xdg-mime is a real process: at most 10 s of real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      loop.runUntilIdle();
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, c.handled);
    std::ifstream seen(folder / "seen");
    std::string arguments((std::istreambuf_iterator<char>(seen)), std::istreambuf_iterator<char>());
    EXPECT_EQ(arguments, c.arguments);
  }
}

}  // namespace
}  // namespace kadrel
