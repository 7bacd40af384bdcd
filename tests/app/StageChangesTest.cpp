#include "StageChanges.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "PartPainter.h"
#include "support/VirtualLoop.h"

namespace kadrel {
namespace {

Part& shape(Part& parent, const std::string& name, double x, double y, double w, double h) {
  Part& part = parent.add(name, PartKind::Shape);
  part.setBounds(x, y, w, h);
  part.looks = {Look::filled(0xFFFF0000), Look::filled(0xFF00FF00)};
  return part;
}

// A 480 x 800 stage with a few parts far apart, whose first frame has been taken.
struct Scene {
  Scene() {
    Part& layer = stage.screenLayer();
    Part& group = layer.add("group");
    group.setBounds(0, 0, 0, 0);
    shape(group, "box", 20, 20, 40, 40);
    Part& label = layer.add("label", PartKind::Text);
    label.setBounds(300, 20, 120, 30);
    label.text = "Disk";
    shape(layer, "far", 300, 700, 40, 40);
    Part& free = layer.add("free", PartKind::Text);
    free.setBounds(20, 400, 0, 0);
    free.text = "a text without a box";
    Part& field = layer.add("field", PartKind::TextField);
    field.setBounds(20, 600, 200, 40);
    changes.since(stage);
  }
  Part& part(const std::string& name) { return stage.root().get(name); }

  VirtualLoop loop;
  Stage stage{loop, 480, 800};
  StageChanges changes;
};

struct ChangeCase {
  const char* name;
  std::function<void(Scene&)> change;
  std::vector<QPoint> repainted;
  std::vector<QPoint> untouched;
};

TEST(StageChanges, RepaintsOnlyWhereThePartsLookDifferent) {
  const QPoint box(40, 40), label(360, 35), far(320, 720), field(120, 620);
  const std::vector<ChangeCase> cases = {
      {"nothing", [](Scene&) {}, {}, {box, label, far, field}},
      {"a move covers where it was and where it is",
       [](Scene& s) { s.part("box").x = 120; },
       {box, {140, 40}},
       {label, far}},
      {"a new text", [](Scene& s) { s.part("label").text = "Memory"; }, {label}, {box, far}},
      {"another look", [](Scene& s) { s.part("box").look = 2; }, {box}, {label, far}},
      {"a parent's fade reaches its children",
       [](Scene& s) { s.part("group").alpha = 0.5; },
       {box},
       {label, far}},
      {"hidden", [](Scene& s) { s.part("far").visible = false; }, {far}, {box, label}},
      {"a new picture",
       [](Scene& s) { s.part("far").bitmap = std::make_shared<Bitmap>(4, 4, true); },
       {far},
       {box, label}},
      {"the focus draws a caret",
       [](Scene& s) { s.stage.setFocus(&s.part("field")); },
       {field},
       {box, far}},
      {"a part added changes everything",
       [](Scene& s) { shape(s.stage.overlayLayer(), "toast", 0, 0, 10, 10); },
       {box, label, far},
       {}},
      {"a new stage size changes everything",
       [](Scene& s) { s.stage.resize(400, 800); },
       {box, label, far},
       {}},
      {"a text without a box changes everything",
       [](Scene& s) { s.part("free").text = "longer than it was before"; },
       {box, label, far},
       {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    c.change(scene);
    const QRegion changed = scene.changes.since(scene.stage);
    for (const QPoint& point : c.repainted) EXPECT_TRUE(changed.contains(point)) << point.x();
    for (const QPoint& point : c.untouched) EXPECT_FALSE(changed.contains(point)) << point.x();
    // Once taken, the same state is no change.
    EXPECT_TRUE(scene.changes.since(scene.stage).isEmpty());
  }
}

TEST(StageChanges, TheFirstFrameIsTheWholeStage) {
  VirtualLoop loop;
  Stage stage(loop, 480, 800);
  StageChanges changes;
  EXPECT_EQ(changes.since(stage), QRegion(0, 0, 480, 800));
}

// A shadowed panel is drawn and blurred once and reused while it looks the same.
TEST(PartPainter, ReusesAShadowedLayerUntilItsPartLooksDifferent) {
  VirtualLoop loop;
  Stage stage(loop, 200, 200);
  Part& panel = shape(stage.screenLayer(), "panel", 20, 20, 100, 60);
  panel.shadow = true;
  Part& text = panel.add("text", PartKind::Text);
  text.setBounds(0, 0, 100, 60);
  text.text = "Record";
  ArtworkLibrary artwork(std::filesystem::path("/nonexistent"));
  PartPainter cached(artwork);
  const auto paint = [&](PartPainter& painter) {
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter on(&image);
    painter.paint(on, stage);
    on.end();
    return image;
  };
  const auto fresh = [&] {
    PartPainter painter(artwork);
    return paint(painter);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    std::uint64_t layersAfter;
  };
  const std::vector<Step> steps = {
      {"first paint", [] {}, 1},
      {"the same again", [] {}, 1},
      {"moved by whole pixels", [&] { panel.x = 30; }, 1},
      {"a new text inside", [&] { text.text = "Stop"; }, 2},
      {"another look", [&] { panel.look = 2; }, 3},
      {"another size", [&] { panel.width = 120; }, 4},
      {"faded", [&] { panel.alpha = 0.5; }, 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    const QImage reused = paint(cached);
    EXPECT_EQ(cached.layersRendered(), step.layersAfter);
    EXPECT_EQ(reused, fresh());
  }
}

}  // namespace
}  // namespace kadrel
