#include <gtest/gtest.h>

#include <QRectF>
#include <algorithm>
#include <sstream>

#include "Snapshot.h"
#include "StageFit.h"
#include "capture/Capture.h"
#include "shell/Main.h"

namespace kadrel {
namespace {

// A part that answers a tap, and the stage area where its touches land.
struct Tappable {
  const Part* part;
  QRectF area;
};

bool answersTaps(const Part& part) {
  return part.hasEventListener(events::CLICK) || part.hasEventListener(events::MOUSE_DOWN) ||
         part.hasEventListener(events::MOUSE_UP);
}

QRectF stageRect(const Part& part) {
  const Point corners[] = {part.toStage({0, 0}), part.toStage({part.width, 0}),
                           part.toStage({0, part.height}), part.toStage({part.width, part.height})};
  double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
  for (const Point& corner : corners) {
    left = std::min(left, corner.x);
    right = std::max(right, corner.x);
    top = std::min(top, corner.y);
    bottom = std::max(bottom, corner.y);
  }
  return {QPointF(left, top), QPointF(right, bottom)};
}

// Where touches reach the subtree: the hit-tested rectangles of its parts, cut by clipping
// ancestors (clip is in stage coordinates).
QRectF touchArea(const Part& part, const QRectF& clip) {
  if (!part.visible) return {};
  QRectF area;
  if (part.touchable && part.kind != PartKind::Group) area = stageRect(part).intersected(clip);
  if (!part.childrenTouchable) return area;
  const QRectF inner = part.clipChildren ? clip.intersected(stageRect(part)) : clip;
  for (const auto& child : part.children()) {
    const QRectF childArea = touchArea(*child, inner);
    if (!childArea.isEmpty()) area = area.isEmpty() ? childArea : area.united(childArea);
  }
  return area;
}

void collectTappables(const Part& part, const QRectF& clip, std::vector<Tappable>& out) {
  if (!part.visible) return;
  if (answersTaps(part)) {
    const QRectF area = touchArea(part, clip);
    if (!area.isEmpty()) out.push_back({&part, area});
  }
  if (!part.childrenTouchable) return;
  const QRectF inner = part.clipChildren ? clip.intersected(stageRect(part)) : clip;
  for (const auto& child : part.children()) collectTappables(*child, inner, out);
}

bool isAncestor(const Part* ancestor, const Part* part) {
  for (const Part* p = part->parent(); p; p = p->parent()) {
    if (p == ancestor) return true;
  }
  return false;
}

bool related(const Tappable& a, const Tappable& b) {
  return isAncestor(a.part, b.part) || isAncestor(b.part, a.part);
}

std::string describe(const Tappable& tappable) {
  std::ostringstream out;
  out << "\"" << tappable.part->name << "\" at (" << tappable.area.x() << ", " << tappable.area.y()
      << ", " << tappable.area.width() << " x " << tappable.area.height() << ")";
  return out.str();
}

// The parts on show: a part wholly beyond the stage, or whose on-stage rest lies wholly under a
// part drawn after it, is put away (a closed panel slid behind its menu).
std::vector<Tappable> onShow(const std::vector<Tappable>& tappables, const QRectF& stageBounds) {
  std::vector<Tappable> shown;
  for (std::size_t i = 0; i < tappables.size(); ++i) {
    const QRectF onStage =
        tappables[i].area.intersected(stageBounds).adjusted(0.5, 0.5, -0.5, -0.5);
    if (onStage.isEmpty()) continue;
    bool covered = false;
    for (std::size_t j = i + 1; j < tappables.size() && !covered; ++j) {
      covered = !related(tappables[i], tappables[j]) && tappables[j].area.contains(onStage);
    }
    if (!covered) shown.push_back(tappables[i]);
  }
  return shown;
}

// Two tappable parts on show overlap when neither holds the other and their areas share more
// than an edge; a part reaching outside the window cannot be tapped whole.
void expectTappablesApartAndInside(Stage& stage, QSize window) {
  const QRectF stageBounds(0, 0, stage.width(), stage.height());
  std::vector<Tappable> all;
  // Only clipping parts cut touch areas: a part beyond the stage's edge must show as outside.
  collectTappables(stage.root(), QRectF(-1e6, -1e6, 2e6, 2e6), all);
  const std::vector<Tappable> tappables = onShow(all, stageBounds);
  ASSERT_FALSE(tappables.empty());
  // The window shows exactly the stage, so the stage's edge is the window's.
  const QRectF inside = stageBounds.adjusted(-0.5, -0.5, 0.5, 0.5);
  const QRectF shown = StageFit(stageBounds.size(), window, stage.facing()).stageArea();
  EXPECT_TRUE(QRectF(QPointF(0, 0), window).contains(shown));
  for (const Tappable& t : tappables) EXPECT_TRUE(inside.contains(t.area)) << describe(t);
  for (std::size_t i = 0; i < tappables.size(); ++i) {
    for (std::size_t j = i + 1; j < tappables.size(); ++j) {
      const Tappable& a = tappables[i];
      const Tappable& b = tappables[j];
      if (related(a, b)) continue;
      const QRectF shared = a.area.intersected(b.area);
      EXPECT_FALSE(shared.width() > 0.5 && shared.height() > 0.5)
          << describe(a) << " overlaps " << describe(b);
    }
  }
}

struct WindowShot {
  const char* screen;
  QSize window;
  // The capture screen offering to continue a capture that a run did not end.
  bool resumeOffer = false;
};

std::string shotName(const WindowShot& shot) {
  return std::string(shot.screen) + (shot.resumeOffer ? "_resume_" : "_") +
         std::to_string(shot.window.width()) + "x" + std::to_string(shot.window.height());
}

void PrintTo(const WindowShot& shot, std::ostream* out) {
  *out << shotName(shot);
}

// A capture of three frames whose run was cut off before it ended.
void leaveAnUnfinishedCapture(SnapshotApp& app) {
  Capture killed(app.context, *app.app.main()->camClass);
  killed.startCaptureHandler(std::make_shared<XmlRecord>(*app.context.settings));
  app.loop.advance(12000);
}

void openScreen(SnapshotApp& app, const WindowShot& shot) {
  const std::string screen = shot.screen;
  if (shot.resumeOffer) leaveAnUnfinishedCapture(app);
  if (screen == "PreviewView") {
    app.openPreview();
  } else if (screen != "StartView") {
    app.nav.push(screen);
  }
  app.loop.advance(1000);
}

class WindowLayout : public testing::TestWithParam<WindowShot> {};

TEST_P(WindowLayout, ShowsTheWholeScreenUprightWithTappablePartsApart) {
  const WindowShot& shot = GetParam();
  SnapshotApp app;
  app.startToHome();
  openScreen(app, shot);
  ASSERT_EQ(app.nav.activeName(), shot.screen);
  if (shot.resumeOffer) {
    const Part* offer = findOnStage(app.stage, "captureResumeClip");
    ASSERT_TRUE(offer && offer->visible);
    EXPECT_EQ(offer->find("itemText")->text, "Continue the last capture? tempCaptured_1, 3 frames");
  }
  const QImage picture = Snapshot::paintWindow(app.stage, shot.window);
  Snapshot::save(picture, shotName(shot));
  EXPECT_GT(Snapshot::greyDeviation(picture), 8);
  // The stage keeps its own size whatever the window's.
  EXPECT_EQ(app.stage.width(), 480);
  EXPECT_EQ(app.stage.height(), 800);
  // The capture screen is laid out for a phone held sideways: the window shows it turned back,
  // in a landscape area.
  const QRectF area = StageFit(QSizeF(480, 800), shot.window, app.stage.facing()).stageArea();
  if (std::string(shot.screen) == "CaptureView") {
    EXPECT_EQ(app.stage.facing(), Facing::QuarterTurned);
    EXPECT_DOUBLE_EQ(area.width() / area.height(), 800.0 / 480.0);
  } else {
    EXPECT_EQ(app.stage.facing(), Facing::Upright);
    EXPECT_DOUBLE_EQ(area.width() / area.height(), 480.0 / 800.0);
  }
  expectTappablesApartAndInside(app.stage, shot.window);
}

std::vector<WindowShot> windowShots() {
  std::vector<WindowShot> shots;
  for (const char* screen :
       {"StartView", "SettingsView", "CaptureView", "PreviewView", "UploadView"}) {
    for (const QSize window :
         {QSize(480, 800), QSize(800, 480), QSize(1280, 720), QSize(1920, 1080)}) {
      shots.push_back({screen, window});
    }
  }
  for (const QSize window : {QSize(800, 480), QSize(1280, 720), QSize(1920, 1080)}) {
    shots.push_back({"CaptureView", window, true});
  }
  return shots;
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowLayout, testing::ValuesIn(windowShots()),
                         [](const testing::TestParamInfo<WindowShot>& info) {
                           return shotName(info.param);
                         });

// The stage is centred at the largest scale that shows it whole. A turned stage stands on its
// side: its right edge is the top of a landscape area. Either way a window point goes back to
// the stage point painted there.
TEST(StageFit, CentresTheStageUprightAndMapsPointsBack) {
  struct Case {
    Facing facing;
    QSizeF window;
    QRectF area;
    // The stage points shown at the area's top left and bottom right corners.
    Point topLeft;
    Point bottomRight;
  };
  const Point upright[] = {{0, 0}, {480, 800}};
  const Point turned[] = {{480, 0}, {0, 800}};
  const std::vector<Case> cases = {
      {Facing::Upright, {480, 800}, {0, 0, 480, 800}, upright[0], upright[1]},
      {Facing::Upright, {800, 480}, {256, 0, 288, 480}, upright[0], upright[1]},
      {Facing::Upright, {1920, 1080}, {636, 0, 648, 1080}, upright[0], upright[1]},
      {Facing::Upright, {960, 3200}, {0, 800, 960, 1600}, upright[0], upright[1]},
      {Facing::QuarterTurned, {800, 480}, {0, 0, 800, 480}, turned[0], turned[1]},
      {Facing::QuarterTurned, {1280, 720}, {40, 0, 1200, 720}, turned[0], turned[1]},
      {Facing::QuarterTurned, {1920, 1080}, {60, 0, 1800, 1080}, turned[0], turned[1]},
      {Facing::QuarterTurned, {480, 800}, {0, 256, 480, 288}, turned[0], turned[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.width()) + " x " + std::to_string(c.window.height()) +
                 (c.facing == Facing::Upright ? " upright" : " turned"));
    const StageFit fit({480, 800}, c.window, c.facing);
    EXPECT_EQ(fit.stageArea(), c.area);
    for (const auto& [window, stage] :
         {std::pair{c.area.topLeft(), c.topLeft}, std::pair{c.area.bottomRight(), c.bottomRight},
          std::pair{c.area.center(), Point{240, 400}}}) {
      const Point back = fit.toStage(window);
      EXPECT_NEAR(back.x, stage.x, 1e-9);
      EXPECT_NEAR(back.y, stage.y, 1e-9);
    }
    const Point painted = fit.toStage(fit.toWindow().map(QPointF(100, 200)));
    EXPECT_NEAR(painted.x, 100, 1e-9);
    EXPECT_NEAR(painted.y, 200, 1e-9);
  }
}

}  // namespace
}  // namespace kadrel
