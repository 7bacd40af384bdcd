#include "options/HelpLayout.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <sstream>

#include "options/HelpFormatter.h"

namespace kadrel {
namespace {

TEST(HelpLayout, WrapsAtBlanksWithinTheWidth) {
  const struct {
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
  } cases[] = {
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 13, {"one two three"}},
      {"one two three", 8, {"one two", "three"}},
      // A word longer than the width keeps a line of its own, whole.
      {"a share/bash-completion/completions b",
       10,
       {"a", "share/bash-completion/completions", "b"}},
      // A line break in the text starts a new line.
      {"first\nsecond line", 20, {"first", "second line"}},
      {"", 10, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapped(c.text, c.width), c.lines);
  }
}

TEST(HelpLayout, EntriesKeepTheirColumnAndANarrowTerminalMovesIt) {
  EXPECT_EQ(helpEntry("--size WxH", "Screen size in pixels, portrait", 16, 32),
            "  --size WxH    Screen size in\n"
            "                pixels, portrait\n");
  // A name that reaches the column puts its text on the next line.
  EXPECT_EQ(helpEntry("--resolution WIDTHxHEIGHT", "Frame size", 16, 40),
            "  --resolution WIDTHxHEIGHT\n"
            "                Frame size\n");
  EXPECT_EQ(helpEntry("--stats", "", 16, 40), "  --stats\n");
  const struct {
    std::size_t preferred, width, column;
  } columns[] = {{30, 80, 30}, {25, 80, 25}, {30, 60, 30}, {30, 50, 20}, {30, 30, 10}, {30, 5, 10}};
  for (const auto& c : columns) {
    EXPECT_EQ(helpColumn(c.preferred, c.width), c.column) << c.preferred << " in " << c.width;
  }
}

// Every line of a CLI11 help fits the width, and its texts keep every word in order.
TEST(HelpLayout, ACli11HelpFitsTheWidthItIsGiven) {
  CLI::App tool("A tool whose description is long enough to need more than one line of help", "t");
  wrapHelp(tool, 50);
  std::string value;
  tool.add_option("--camera", value,
                  "auto (the first camera found), test (a moving test picture), none (no camera)")
      ->type_name("SOURCE");
  tool.add_subcommand("plan", "Works out a capture before it runs: the frames and their storage");
  const std::string help = tool.help();
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 50u) << line;
  EXPECT_NE(help.find("A tool whose description is long enough to need\n"
                      "more than one line of help\n"),
            std::string::npos)
      << help;
  // At 50 columns the texts begin at column 20, not 30.
  EXPECT_NE(help.find("  --camera SOURCE   auto (the first camera found),\n"
                      "                    test (a moving test picture),\n"
                      "                    none (no camera)\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("  plan              Works out a capture before it\n"
                      "                    runs: the frames and their\n"
                      "                    storage\n"),
            std::string::npos)
      << help;
}

}  // namespace
}  // namespace kadrel
