#include "CommandLine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "KeyMap.h"
#include "platform/Translation.h"
#include "support/ScopedEnvironment.h"
#include "support/TestApp.h"
#include "ui/Event.h"

namespace kadrel {
namespace {

using Action = CommandLine::Action;
using Kind = CameraName::Kind;

struct ParseCase {
  std::vector<std::string> args;
  Action action;
  int width;
  int height;
  std::optional<CameraName> camera;
  std::string errorMentions;
};

ParseCase runs(std::vector<std::string> args, int width = 480, int height = 800,
               std::optional<CameraName> camera = std::nullopt) {
  return {std::move(args), Action::Run, width, height, std::move(camera), {}};
}

ParseCase answers(std::vector<std::string> args, Action action) {
  return {std::move(args), action, 0, 0, {}, {}};
}

ParseCase fails(std::vector<std::string> args, std::string mentions) {
  return {std::move(args), Action::Fail, 0, 0, {}, std::move(mentions)};
}

TEST(CommandLine, ParsesOptionsAndRejectsBadOnes) {
  const std::vector<ParseCase> cases = {
      runs({}),
      runs({"--size", "720x1280"}, 720, 1280),
      runs({"--size=600x900", "--camera=test"}, 600, 900, CameraName{Kind::Test, {}}),
      runs({"--camera", "/dev/video2"}, 480, 800, CameraName{Kind::Device, "/dev/video2"}),
      runs({"--camera", "auto"}, 480, 800, CameraName{Kind::Auto, {}}),
      runs({"--camera", "none", "--private-dir", "/tmp/p", "--storage-root=/tmp/s"}, 480, 800,
           CameraName{Kind::None, {}}),
      // Qt's own options and their values are left to Qt.
      runs({"-platform", "offscreen", "--camera", "test"}, 480, 800, CameraName{Kind::Test, {}}),
      answers({"--version", "--bogus"}, Action::Version),
      answers({"--camera", "test", "--help"}, Action::Help),
      fails({"--bogus"}, "--bogus"),
      fails({"stray"}, "stray"),
      fails({"--size", "480"}, "--size"),
      fails({"--size", "480x80"}, "--size"),
      fails({"--size", "800x480"}, "portrait"),
      runs({"--size", "600x600"}, 600, 600),
      runs({"--stats", "--camera", "test"}, 480, 800, CameraName{Kind::Test, {}}),
      fails({"--size", "480x800px"}, "--size"),
      fails({"--size", "-480x800"}, "--size"),
      fails({"--camera", "/dev/../etc/passwd"}, "--camera"),
      fails({"--camera", "webcam"}, "webcam"),
      fails({"--camera", "/dev/video1234"},
            "--camera: \"/dev/video1234\" is not a camera; use auto, test, none or /dev/video0 "
            "to /dev/video255"),
      fails({"--camera", "/dev/sda"}, "--camera: \"/dev/sda\" is not a camera"),
      fails({"--camera", "-x"}, "--camera: \"-x\" is not a camera"),
      fails({"--camera="}, "--camera: \"\" is not a camera"),
      fails({"--private-dir"}, "--private-dir"),
      fails({"--storage-root="}, "--storage-root"),
      fails({"--stats=yes"}, "--stats takes no value"),
      fails({"--private-dir="}, "--private-dir needs a folder, not an empty text"),
      answers({"--completion", "bash"}, Action::Completion),
      answers({"--completion=bash"}, Action::Completion),
      fails({"--completion", "zsh"}, "--completion needs bash, not \"zsh\""),
      fails({"--completion"}, "--completion wants a value"),
  };
  for (const ParseCase& c : cases) {
    std::string joined;
    for (const auto& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = CommandLine::parse(c.args);
    EXPECT_EQ(line.action, c.action);
    if (c.action == Action::Fail) {
      EXPECT_NE(line.error.find(c.errorMentions), std::string::npos) << line.error;
      continue;
    }
    if (c.action != Action::Run) continue;
    EXPECT_EQ(line.width, c.width);
    EXPECT_EQ(line.height, c.height);
    EXPECT_EQ(line.camera, c.camera);
    EXPECT_EQ(line.args, c.args);
    EXPECT_EQ(line.stats, std::find(c.args.begin(), c.args.end(), "--stats") != c.args.end());
  }
}

TEST(CommandLine, ACameraNamedThatIsNotThereIsNamedInTheRefusal) {
  TempDir folder;
  const auto video = folder.path() / "garden.mp4";
  std::ofstream(video) << "not read here";
  const struct {
    std::vector<std::string> args;
    std::string refusal;  // empty: the camera can be used
  } cases[] = {
      {{"--camera", "/dev/video249"}, "There is no camera at /dev/video249"},
      {{"--camera", "file:/missing.mp4"}, "There is no video file at /missing.mp4"},
      {{"--camera", "file:" + video.string()}, ""},
      {{"--camera", "test"}, ""},
      {{"--camera", "rtsp://cam/live"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no --camera" : c.args[1]);
    const CommandLine line = CommandLine::parse(c.args);
    ASSERT_EQ(line.action, Action::Run);
    const Status present = line.cameraPresence();
    EXPECT_EQ(present.ok() ? std::string() : present.error(), c.refusal);
  }
}

TEST(CommandLine, HelpListsEveryOptionAndTheKeysWithinEightyColumns) {
  const std::string help = CommandLine::helpText();
  for (const char* row : {"  --help ", "  --version ", "  --size WxH ", "  --camera SOURCE ",
                          "  --private-dir DIR ", "  --storage-root DIR ", "  --stats ",
                          "  Esc, Alt+Left ", "  F11, Menu ", "  Home ", "  Ctrl+F "}) {
    EXPECT_NE(help.find(std::string("\n") + row), std::string::npos) << row;
  }
  for (const char* form : {"rtsp://", "http(s)://", "file:PATH", "lavfi:GRAPH"}) {
    EXPECT_NE(help.find(form), std::string::npos) << form;
  }
  EXPECT_NE(help.find("\n  --size WxH             Screen size in pixels, portrait (default "
                      "480x800); the\n                         window shows it scaled to fit.\n"),
            std::string::npos)
      << help;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CommandLine, TheHelpAndTheErrorsSpeakTheChosenLanguage) {
  struct Case {
    std::vector<std::string> args;
    std::string english;
    std::string german;
  };
  const Case errors[] = {
      {{"--bogus"}, "unknown option \"--bogus\"", "unbekannte Option „--bogus“"},
      {{"stray"}, "unexpected argument \"stray\"", "unerwartetes Argument „stray“"},
      {{"--stats=1"}, "--stats takes no value", "--stats nimmt keinen Wert"},
      {{"--size"}, "--size wants a value", "--size braucht einen Wert"},
      {{"--size", "800x480"},
       "--size wants a portrait size, no wider than high (got \"800x480\")",
       "--size braucht ein Hochformat, nicht breiter als hoch (erhalten: „800x480“)"},
      {{"--size", "480x80"},
       "--size wants WIDTHxHEIGHT, each from 120 to 8192 (got \"480x80\")",
       "--size braucht BREITExHÖHE, jeweils von 120 bis 8192 (erhalten: „480x80“)"},
      {{"--completion", "zsh"},
       "--completion needs bash, not \"zsh\"",
       "--completion braucht bash, nicht „zsh“"},
  };
  const Case helps[] = {
      {{},
       "Usage: kadrel [options]\nA time-lapse camera.\n\nOptions:\n",
       "Aufruf: kadrel [Optionen]\nEine Zeitraffer-Kamera.\n\nOptionen:\n"},
      {{}, "Show this text and exit.\n", "Diesen Text zeigen und beenden.\n"},
      {{}, "testsrc2) (default: the camera chosen", "testsrc2) (Vorgabe: die in den"},
      {{}, "\nKeys:\n", "\nTasten:\n"},
      {{}, "  Esc, Alt+Left          Back\n", "  Esc, Alt+Left          Zurück\n"},
  };
  for (const bool german : {false, true}) {
    const ScopedEnvironment language("LANGUAGE",
                                     german ? std::optional<std::string>("de") : std::nullopt);
    startTranslation();
    for (const Case& c : errors) {
      const CommandLine line = CommandLine::parse(c.args);
      EXPECT_EQ(line.action, Action::Fail) << c.english;
      EXPECT_EQ(line.error, german ? c.german : c.english);
    }
    const std::string help = CommandLine::helpText(200);
    for (const Case& c : helps) {
      EXPECT_NE(help.find(german ? c.german : c.english), std::string::npos)
          << (german ? c.german : c.english) << help;
    }
  }
  std::setlocale(LC_MESSAGES, "C");
  startTranslation();
}

TEST(CommandLine, HelpIsWrappedToANarrowTerminal) {
  const std::string help = CommandLine::helpText(50);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 50u) << line;
  // At 50 columns the texts begin at column 20, not 25.
  EXPECT_NE(help.find("\n  --size WxH        Screen size in pixels,\n"
                      "                    portrait (default 480x800);\n"
                      "                    the window shows it scaled to\n"
                      "                    fit.\n"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("\n  Enter, Backspace  Confirm and delete in text\n"
                      "                    fields\n"),
            std::string::npos)
      << help;
}

struct KeyCase {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
  KeyAction expected;
};

KeyCase device(int key, Qt::KeyboardModifiers modifiers, QString text, DeviceKey deviceKey) {
  return {key, modifiers, std::move(text), {KeyAction::Kind::Device, deviceKey, 0, {}}};
}

KeyCase code(int key, Qt::KeyboardModifiers modifiers, QString text, int keyCode) {
  return {key, modifiers, std::move(text), {KeyAction::Kind::Code, DeviceKey::Back, keyCode, {}}};
}

KeyCase typed(int key, Qt::KeyboardModifiers modifiers, const char* utf8) {
  return {
      key, modifiers, QString::fromUtf8(utf8), {KeyAction::Kind::Text, DeviceKey::Back, 0, utf8}};
}

KeyCase ignored(int key, Qt::KeyboardModifiers modifiers, QString text) {
  return {key, modifiers, std::move(text), {}};
}

TEST(KeyMap, MapsDesktopKeysToDeviceKeysCodesAndText) {
  const std::vector<KeyCase> cases = {
      device(Qt::Key_Escape, Qt::NoModifier, "\x1b", DeviceKey::Back),
      device(Qt::Key_Left, Qt::AltModifier, "", DeviceKey::Back),
      code(Qt::Key_Left, Qt::NoModifier, "", KEY_LEFT),
      code(Qt::Key_Right, Qt::NoModifier, "", KEY_RIGHT),
      code(Qt::Key_Space, Qt::NoModifier, " ", KEY_SPACE),
      code(Qt::Key_Space, Qt::ShiftModifier, " ", KEY_SPACE),
      ignored(Qt::Key_Space, Qt::ControlModifier, " "),
      device(Qt::Key_F11, Qt::NoModifier, "", DeviceKey::Menu),
      device(Qt::Key_Menu, Qt::NoModifier, "", DeviceKey::Menu),
      device(Qt::Key_Home, Qt::NoModifier, "", DeviceKey::Home),
      device(Qt::Key_F, Qt::ControlModifier, "\x06", DeviceKey::Search),
      typed(Qt::Key_F, Qt::NoModifier, "f"),
      code(Qt::Key_Return, Qt::NoModifier, "\r", KEY_ENTER),
      code(Qt::Key_Enter, Qt::KeypadModifier, "\r", KEY_ENTER),
      code(Qt::Key_Backspace, Qt::NoModifier, "\b", KEY_BACKSPACE),
      typed(Qt::Key_E, Qt::ShiftModifier, "\xc3\x89"),
      ignored(Qt::Key_Tab, Qt::NoModifier, "\t"),
      ignored(Qt::Key_A, Qt::ControlModifier, "\x01"),
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << std::hex << c.key);
    const KeyAction action = keyActionFor(c.key, c.modifiers, c.text);
    ASSERT_EQ(action.kind, c.expected.kind);
    EXPECT_EQ(action.deviceKey, c.expected.deviceKey);
    EXPECT_EQ(action.keyCode, c.expected.keyCode);
    EXPECT_EQ(action.text, c.expected.text);
  }
}

}  // namespace
}  // namespace kadrel
