#include "MainWindow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include "support/FakeDevice.h"
#include "ui/Event.h"
#include "ui/Scroller.h"

namespace kadrel {
namespace {

// The real window on the Qt loop, with a device that records the keys it is handed.
struct WindowFixture : testing::Test {
  WindowFixture() : stage(loop, 480, 800), window(loop, stage, artwork) {
    window.setDevice(&device);
    device.onKey = [this](KeyPress& press) { keys.push_back(press.key); };
  }

  void sendMouse(QEvent::Type type, QPointF windowPoint) {
    QMouseEvent event(type, windowPoint, window.mapToGlobal(windowPoint), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
  }
  void sendWheel(QPointF windowPoint, QPoint pixels, QPoint angle) {
    QWheelEvent event(windowPoint, window.mapToGlobal(windowPoint), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window, &event);
  }
  void resizeWindow(QSize size) {
    window.resize(size);
    QResizeEvent event(size, QSize(480, 800));
    QCoreApplication::sendEvent(&window, &event);
  }

  void sendKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool autoRepeat) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(&window, &event);
  }
  // One press and the repeats of a key held down.
  void holdKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
               int repeats = 5) {
    sendKey(key, modifiers, text, false);
    for (int i = 0; i < repeats; ++i) sendKey(key, modifiers, text, true);
  }

  // Runs Qt's event loop until the window has painted more than paints times; false when it has
  // not within 20 s (a guard against a hang, not a timing). The loop sleeps between events as
  // the application's does.
  bool paintedMoreThan(std::uint64_t paints) {
    QEventLoop events;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (window.paints() > paints) events.quit();
    });
    check.start(10);
    QTimer::singleShot(20000, &events, [&] { events.quit(); });
    events.exec();
    return window.paints() > paints;
  }

  QtEventLoop loop;
  Stage stage;
  ArtworkLibrary artwork;
  MainWindow window;
  FakeDevice device;
  std::vector<DeviceKey> keys;
};

TEST_F(WindowFixture, AHeldDeviceKeyActsOnce) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    DeviceKey expected;
  };
  const std::vector<Case> cases = {
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", DeviceKey::Back},
      {Qt::Key_Left, Qt::AltModifier, {}, DeviceKey::Back},
      {Qt::Key_F11, Qt::NoModifier, {}, DeviceKey::Menu},
      {Qt::Key_Menu, Qt::NoModifier, {}, DeviceKey::Menu},
      {Qt::Key_Home, Qt::NoModifier, {}, DeviceKey::Home},
      {Qt::Key_F, Qt::ControlModifier, "\x06", DeviceKey::Search},
  };
  for (const Case& c : cases) {
    keys.clear();
    holdKey(c.key, c.modifiers, c.text);
    ASSERT_EQ(keys.size(), 1u) << "key " << c.key;
    EXPECT_EQ(keys[0], c.expected) << "key " << c.key;
  }
  // Two separate presses are two actions.
  keys.clear();
  sendKey(Qt::Key_Escape, Qt::NoModifier, "\x1b", false);
  sendKey(Qt::Key_Escape, Qt::NoModifier, "\x1b", false);
  EXPECT_EQ(keys.size(), 2u);
}

TEST_F(WindowFixture, SpaceAndTheArrowsReachTheScreenTellingARepeatFromAPress) {
  std::vector<std::pair<int, KeyRepeat>> seen;
  stage.addEventListener(events::KEY_DOWN,
                         [&](Event& event) { seen.emplace_back(event.keyCode, event.keyRepeat); });
  holdKey(Qt::Key_Space, Qt::NoModifier, " ", 1);
  sendKey(Qt::Key_Left, Qt::NoModifier, {}, false);
  sendKey(Qt::Key_Right, Qt::NoModifier, {}, false);
  EXPECT_EQ(seen, (std::vector<std::pair<int, KeyRepeat>>{{KEY_SPACE, KeyRepeat::First},
                                                          {KEY_SPACE, KeyRepeat::Held},
                                                          {KEY_LEFT, KeyRepeat::First},
                                                          {KEY_RIGHT, KeyRepeat::First}}));
  EXPECT_TRUE(keys.empty()) << "no device key";
}

TEST_F(WindowFixture, AHeldBackspaceKeepsDeletingInAField) {
  Part& field = stage.screenLayer().add("field", PartKind::TextField);
  field.setBounds(10, 10, 200, 40);
  field.text = "sunset";
  stage.setFocus(&field);
  holdKey(Qt::Key_Backspace, Qt::NoModifier, "\b", 3);
  EXPECT_EQ(field.text, "su");
  EXPECT_TRUE(keys.empty());
}

TEST_F(WindowFixture, AtRestItTakesNoDisplayFrameYetPaintsAChangeWhateverMadeIt) {
  window.show();
  ASSERT_TRUE(paintedMoreThan(0));
  EXPECT_EQ(loop.frameSubscriptions(), 0u);
  // A part changed outside any loop task, as a system notice may do.
  Part& box = stage.screenLayer().add("box", PartKind::Shape);
  box.setBounds(10, 10, 50, 50);
  box.looks = {Look::filled(0xFFFF0000)};
  EXPECT_TRUE(paintedMoreThan(window.paints()));
  EXPECT_EQ(loop.frameSubscriptions(), 0u);
}

TEST_F(WindowFixture, KeepsTheStageSizeAndMapsThePointerThroughTheFit) {
  Part& button = stage.screenLayer().add("button", PartKind::Shape);
  button.setBounds(400, 700, 60, 60);
  int clicks = 0;
  button.addEventListener(events::CLICK, [&](Event&) { ++clicks; });
  // 800 x 480 shows the stage 0.6 times its size from x = 256: the button's centre (430, 730)
  // lands at (514, 438).
  resizeWindow(QSize(800, 480));
  EXPECT_EQ(stage.width(), 480);
  EXPECT_EQ(stage.height(), 800);
  sendMouse(QEvent::MouseButtonPress, {514, 438});
  sendMouse(QEvent::MouseButtonRelease, {514, 438});
  EXPECT_EQ(clicks, 1);
  // Where the button sits in stage pixels is elsewhere in the window.
  sendMouse(QEvent::MouseButtonPress, {430, 730});
  sendMouse(QEvent::MouseButtonRelease, {430, 730});
  EXPECT_EQ(clicks, 1);
}

TEST_F(WindowFixture, ATurnedStageTakesThePointerWhereItsPartIsShown) {
  Part& button = stage.screenLayer().add("button", PartKind::Shape);
  button.setBounds(400, 700, 60, 60);
  int clicks = 0;
  button.addEventListener(events::CLICK, [&](Event&) { ++clicks; });
  stage.setFacing(Facing::QuarterTurned);
  // 1280 x 720 shows the turned stage 1.5 times its size from x = 40; the stage point (x, y)
  // stands at (40 + 1.5 y, 1.5 (480 - x)): the button's centre (430, 730) at (1135, 75).
  resizeWindow(QSize(1280, 720));
  sendMouse(QEvent::MouseButtonPress, {1135, 75});
  sendMouse(QEvent::MouseButtonRelease, {1135, 75});
  EXPECT_EQ(clicks, 1);
  // Where the upright stage would show it is empty now.
  const QPointF upright(640 - 216 + 0.9 * 430, 0.9 * 730);
  sendMouse(QEvent::MouseButtonPress, upright);
  sendMouse(QEvent::MouseButtonRelease, upright);
  EXPECT_EQ(clicks, 1);
  stage.setFacing(Facing::Upright);
  sendMouse(QEvent::MouseButtonPress, upright);
  sendMouse(QEvent::MouseButtonRelease, upright);
  EXPECT_EQ(clicks, 2);
}

TEST_F(WindowFixture, TheWheelScrollsTheListUnderThePointer) {
  auto& list = static_cast<Scroller&>(
      stage.screenLayer().add(std::make_unique<Scroller>("list", stage, 480, 400)));
  auto content = std::make_unique<Part>("rows");
  content->height = 1000;
  list.setContent(std::move(content));
  // A notch towards the user brings later rows into view; away from the user, earlier ones.
  sendWheel({240, 200}, {}, {0, -120});
  EXPECT_EQ(list.scrollOffset(), 48);
  sendWheel({240, 200}, {}, {0, 120});
  EXPECT_EQ(list.scrollOffset(), 0);
  // A touchpad's pixels, in a window at twice the stage's size.
  resizeWindow(QSize(960, 1600));
  sendWheel({480, 400}, {0, -100}, {0, -120});
  EXPECT_EQ(list.scrollOffset(), 50);
  // Below the list the wheel does nothing.
  sendWheel({480, 1200}, {}, {0, -120});
  EXPECT_EQ(list.scrollOffset(), 50);
}

TEST_F(WindowFixture, AHandOverPartsThatTakeATap) {
  Part& button = stage.screenLayer().add("button", PartKind::Shape);
  button.setBounds(100, 100, 200, 60);
  button.handCursor = true;
  Part& label = button.add("label", PartKind::Text);
  label.setBounds(0, 0, 200, 60);
  Part& plain = stage.screenLayer().add("plain", PartKind::Shape);
  plain.setBounds(100, 300, 200, 60);
  // Over the button's label (which takes the touch for the button), the hand.
  sendMouse(QEvent::MouseMove, {150, 130});
  EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
  sendMouse(QEvent::MouseMove, {150, 330});
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
  sendMouse(QEvent::MouseMove, {150, 130});
  EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
  sendMouse(QEvent::MouseMove, {150, 700});
  EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace kadrel
