#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "PartPainter.h"
#include "Snapshot.h"
#include "ui/thrownMessage.h"
#include "upload/UploadView.h"

namespace kadrel {
namespace {

// Long messages as the system writes them: a keyring without a session bus, a folder that
// cannot be made, a capture folder taken away, a server refused for its address.
const char* const kKeyring =
    "The keyring could not be used: Failed to execute child process \xE2\x80\x9C"
    "dbus-launch\xE2\x80\x9D (No such file or directory)";
const char* const kSettingsFolder =
    "Settings could not be saved: Cannot create the folder /proc/nope: No such file or directory";
const char* const kCaptureFolder =
    "The capture folder /home/someone/Documents/Kadrel/tmp/tempCaptured_12 was removed: capture "
    "stopped after 1234 frames";
const char* const kServer =
    "The upload server http://gateway.example.org:8090/ is not reached over https, so the account "
    "is not sent to it";
const char* const kOneLongWord =
    "/home/someone/Documents/Kadrel/tmp/tempCaptured_12/a-folder-name-that-goes-on-and-on-well-"
    "past-the-width-of-any-screen";

std::string withoutBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

// The painter's lines lie inside the part's own box and hold the whole message.
void expectFitsItsBox(const Part& part, const std::string& message) {
  SCOPED_TRACE(part.name + ": " + message);
  ASSERT_EQ(part.text, message);
  const PartPainter::TextLayout layout = PartPainter::textLayout(part, 0);
  const QRectF drawn =
      QFontMetricsF(layout.font).boundingRect(layout.area, layout.flags, layout.text);
  const QRectF box = QRectF(0, 0, part.width, part.height).adjusted(-0.5, -0.5, 0.5, 0.5);
  EXPECT_TRUE(box.contains(drawn))
      << "drawn at (" << drawn.x() << ", " << drawn.y() << ", " << drawn.width() << " x "
      << drawn.height() << ") in a " << part.width << " x " << part.height << " box";
  EXPECT_EQ(withoutBreaks(layout.text.toStdString()), withoutBreaks(message));
}

// Where a part lies on the stage.
QRectF onStage(const Part& part) {
  const Point a = part.toStage({0, 0});
  const Point b = part.toStage({part.width, part.height});
  return QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)),
                QPointF(std::max(a.x, b.x), std::max(a.y, b.y)));
}

Part& toastText(Stage& stage, const std::string& message) {
  for (const auto& toast : stage.overlayLayer().children()) {
    Part& text = toast->get("messageText");
    if (text.text == message) return text;
  }
  ADD_FAILURE() << "no toast says " << message;
  return stage.overlayLayer();
}

TEST(MessageFit, AToastWrapsItsMessageWithinTheDisplayAtItsOwnSize) {
  for (const char* message : {kKeyring, kSettingsFolder, kCaptureFolder, kOneLongWord}) {
    SnapshotApp app;
    app.startToHome();
    thrownMessage::raise(message, 2000, app.stage);
    app.loop.advance(300);
    Part& text = toastText(app.stage, message);
    expectFitsItsBox(text, message);
    // Two or three lines hold these at the toast's own size: the font does not shrink.
    EXPECT_EQ(text.fontSize, 13);
    const QRectF panel = onStage(*text.parent());
    EXPECT_GE(panel.left(), 0);
    EXPECT_LE(panel.right(), 480);
    EXPECT_NEAR(panel.bottom(), 750, 0.5) << "50 pixels above the bottom";
    if (message == kSettingsFolder) Snapshot::writeAndCheck(app.stage, "Messages_toast");
  }
}

TEST(MessageFit, AToastOnTheTurnedCaptureScreenReadsUprightAlongItsLongSide) {
  SnapshotApp app;
  app.startToHome();
  app.nav.push("CaptureView");
  app.loop.advance(500);
  ASSERT_EQ(app.stage.facing(), Facing::QuarterTurned);
  thrownMessage::raise(kCaptureFolder, 4000, app.stage);
  app.loop.advance(300);
  Part& text = toastText(app.stage, kCaptureFolder);
  expectFitsItsBox(text, kCaptureFolder);
  EXPECT_EQ(text.parent()->parent()->rotation, 90);
  // Upright, the display is 800 wide: the panel is wider than the stage's 480, and it stands 50
  // pixels from the stage's left edge, which is the bottom as the user sees it.
  const QRectF panel = onStage(*text.parent());
  EXPECT_GT(panel.height(), 480);
  EXPECT_GE(panel.top(), 0);
  EXPECT_LE(panel.bottom(), 800);
  EXPECT_NEAR(panel.left(), 50, 0.5);
  Snapshot::save(Snapshot::paintWindow(app.stage, QSize(1280, 720)), "Messages_CaptureView_toast");
}

TEST(MessageFit, TwoMessagesRaisedTogetherShowOneAfterTheOtherAndTheSameOneOnce) {
  SnapshotApp app;
  app.startToHome();
  const std::size_t before = app.stage.overlayLayer().children().size();
  const char* const kExit = "Press Esc one more time to exit";
  thrownMessage::raise(kKeyring, 4000, app.stage);
  app.loop.advance(300);
  thrownMessage::raise(kKeyring, 4000, app.stage);
  thrownMessage::raise(kExit, 2000, app.stage);
  app.loop.advance(10);
  EXPECT_EQ(app.stage.overlayLayer().children().size(), before + 1) << "one panel, no pile";
  Snapshot::writeAndCheck(app.stage, "Messages_toast_first_of_two");
  // The first is cut to 1.5 s fully up; the other fades in once it has gone.
  app.loop.advance(1200);
  EXPECT_EQ(toastText(app.stage, kKeyring).parent()->parent()->alpha, 1);
  app.loop.advance(600);
  EXPECT_EQ(app.stage.overlayLayer().children().size(), before + 1);
  Part& next = toastText(app.stage, kExit);
  app.loop.advance(300);
  EXPECT_EQ(next.parent()->parent()->alpha, 1);
  Snapshot::writeAndCheck(app.stage, "Messages_toast_second_of_two");
  // It stays its 2000 ms and nothing follows: the keyring message raised twice showed once.
  app.loop.advance(2400);
  EXPECT_EQ(app.stage.overlayLayer().children().size(), before);
}

// The lines under a screen's form and on the capture menu: the longest messages fit their box.
TEST(MessageFit, FeedbackLinesHoldTheirLongestMessagesWhole) {
  {
    SnapshotApp app;
    app.startToHome();
    ScreenData data;
    data.videoFile = app.context.appDir / "sunset.flv";
    app.nav.push("UploadView", data);
    app.loop.advance(500);
    auto& view = *dynamic_cast<UploadView*>(app.nav.activeScreen());
    view.showFeedback(kServer);
    expectFitsItsBox(*findOnStage(app.stage, "feedback"), kServer);
    Snapshot::writeAndCheck(app.stage, "Messages_UploadView");
  }
  {
    SnapshotApp app;
    app.startToHome();
    app.openPreview();
    app.loop.advance(500);
    Part& feedback = *findOnStage(app.stage, "feedback");
    feedback.text = kSettingsFolder;
    expectFitsItsBox(feedback, kSettingsFolder);
    Snapshot::writeAndCheck(app.stage, "Messages_PreviewView");
  }
  {
    SnapshotApp app;
    app.startToHome();
    app.nav.push("CaptureView");
    app.loop.advance(500);
    Part& notice = *findOnStage(app.stage, "captureNoticeClip");
    notice.visible = true;
    Part& text = notice.get("itemText");
    text.text = kCaptureFolder;
    expectFitsItsBox(text, kCaptureFolder);
    Snapshot::save(Snapshot::paintWindow(app.stage, QSize(1280, 720)), "Messages_CaptureView");
  }
}

}  // namespace
}  // namespace kadrel
