#include <gtest/gtest.h>

#include "support/TestApp.h"
#include "ui/Scroller.h"
#include "ui/Tween.h"

namespace kadrel {
namespace {

Part& box(Part& parent, const std::string& name, double x, double y, double w, double h) {
  Part& part = parent.add(name, PartKind::Shape);
  part.x = x;
  part.y = y;
  part.width = w;
  part.height = h;
  return part;
}

struct StageFixture {
  VirtualLoop loop;
  Stage stage{loop, 480, 800};
  Part& layer = stage.screenLayer();
};

TEST(Stage, HitTestHonoursVisibilityTouchabilityOrderAndTransforms) {
  StageFixture f;
  Part& below = box(f.layer, "below", 0, 0, 100, 100);
  Part& above = box(f.layer, "above", 50, 50, 100, 100);
  EXPECT_EQ(f.stage.hitTest({60, 60}), &above);
  above.visible = false;
  EXPECT_EQ(f.stage.hitTest({60, 60}), &below);
  above.visible = true;
  above.touchable = false;
  EXPECT_EQ(f.stage.hitTest({60, 60}), &below);
  above.touchable = true;
  above.alpha = 0;  // a transparent part still takes touches unless it is also made deaf
  EXPECT_EQ(f.stage.hitTest({60, 60}), &above);
  above.setShown(false);
  EXPECT_EQ(f.stage.hitTest({60, 60}), &below);

  Part& group = f.layer.add("group");
  group.x = 200;
  group.rotation = 90;
  Part& turned = box(group, "turned", 0, 0, 100, 50);
  EXPECT_EQ(f.stage.hitTest({180, 10}), &turned);
  EXPECT_EQ(f.stage.hitTest({210, 10}), nullptr);
  group.childrenTouchable = false;
  EXPECT_EQ(f.stage.hitTest({180, 10}), nullptr);
}

TEST(Stage, PressReleaseClickAndReleaseAnywhere) {
  StageFixture f;
  Part& button = box(f.layer, "button", 0, 0, 100, 100);
  Part& label = box(button, "label", 10, 10, 50, 20);
  std::vector<std::string> seen;
  for (const char* type : {events::MOUSE_DOWN, events::MOUSE_UP, events::CLICK}) {
    button.addEventListener(type, [&seen, type](Event& e) {
      seen.push_back(std::string(type) + ":" + e.target->name);
    });
  }
  f.stage.addEventListener(events::MOUSE_UP, [&seen](Event&) { seen.push_back("stageUp"); });
  f.stage.pointerDown(label.stageCentre());
  f.stage.pointerUp(label.stageCentre());
  f.stage.pointerDown({20, 80});
  f.stage.pointerUp({300, 300});
  EXPECT_EQ(seen, (std::vector<std::string>{"mouseDown:label", "mouseUp:label", "stageUp",
                                            "click:label", "mouseDown:button", "stageUp"}));
}

TEST(Stage, TextFieldsTakeFocusAndOnlyAllowedCharactersUpToTheLimit) {
  StageFixture f;
  Part& field = box(f.layer, "field", 0, 0, 200, 40);
  field.kind = PartKind::TextField;
  field.restrict = "0123456789";
  field.maxChars = 5;
  box(f.layer, "elsewhere", 0, 100, 200, 40);
  std::vector<std::string> seen;
  field.addEventListener(events::FOCUS_IN, [&](Event&) { seen.push_back("in"); });
  field.addEventListener(events::FOCUS_OUT, [&](Event&) { seen.push_back("out"); });
  field.addEventListener(events::KEY_DOWN,
                         [&](Event& e) { seen.push_back("key" + std::to_string(e.keyCode)); });
  EXPECT_TRUE(tap(f.stage, "field"));
  EXPECT_EQ(f.stage.focus(), &field);
  f.stage.typeText("12a-34567");
  EXPECT_EQ(field.text, "12345");
  f.stage.keyDown(KEY_BACKSPACE);
  EXPECT_EQ(field.text, "1234");
  f.stage.keyDown(KEY_ENTER);
  tap(f.stage, "elsewhere");
  EXPECT_EQ(f.stage.focus(), nullptr);
  f.stage.typeText("9");
  EXPECT_EQ(field.text, "1234");
  EXPECT_EQ(seen, (std::vector<std::string>{"in", "key8", "key13", "out"}));
}

TEST(Stage, HoverMarksTheChainForHighlightLooks) {
  StageFixture f;
  Part& button = box(f.layer, "button", 0, 0, 100, 100);
  button.highlightOnHover = true;
  button.looks = {Look::filled(0xFF000000), Look::filled(0xFFFFFFFF)};
  Part& icon = box(button, "icon", 10, 10, 20, 20);
  f.stage.pointerMove(icon.stageCentre());
  EXPECT_EQ(button.currentLook()->fill, 0xFFFFFFFFu);
  f.stage.pointerMove({300, 300});
  EXPECT_EQ(button.currentLook()->fill, 0xFF000000u);
}

class Probe : public Screen {
 public:
  Probe(std::string name, const ScreenData& data, std::vector<std::string>& log)
      : Screen(std::move(name), data), log_(log) {
    log_.push_back("build " + this->name());
  }
  ~Probe() override { log_.push_back("destroy " + name()); }
  void activate() override { log_.push_back("activate " + name()); }
  void deactivate() override { log_.push_back("deactivate " + name()); }

 private:
  std::vector<std::string>& log_;
};

TEST(Stage, TheWheelScrollsTheInnermostScrollerUnderThePointerWithinItsBounds) {
  StageFixture f;
  auto& outer =
      static_cast<Scroller&>(f.layer.add(std::make_unique<Scroller>("outer", f.stage, 480, 400)));
  auto outerContent = std::make_unique<Part>("outerContent");
  outerContent->height = 1000;
  Part& inside = outerContent->add(std::make_unique<Scroller>("inner", f.stage, 200, 100));
  auto& inner = static_cast<Scroller&>(inside);
  auto innerContent = std::make_unique<Part>("innerContent");
  innerContent->height = 250;
  Part& row = box(*innerContent, "row", 0, 0, 200, 40);
  inner.setContent(std::move(innerContent));
  outer.setContent(std::move(outerContent));

  // Over a row of the inner list: only the inner list moves, and no further than its end.
  f.stage.wheel(row.stageCentre(), 60);
  EXPECT_EQ(inner.scrollOffset(), 60);
  EXPECT_EQ(outer.scrollOffset(), 0);
  f.stage.wheel({100, 50}, 500);
  EXPECT_EQ(inner.scrollOffset(), 150);
  // Beside it, the outer list.
  f.stage.wheel({300, 50}, 120);
  EXPECT_EQ(outer.scrollOffset(), 120);
  f.stage.wheel({300, 50}, -1000);
  EXPECT_EQ(outer.scrollOffset(), 0);
  // Outside every list nothing moves.
  f.stage.wheel({300, 600}, 100);
  EXPECT_EQ(outer.scrollOffset(), 0);

  // A list held still takes neither the wheel nor a drag, and does not pass the turn outwards.
  inner.scrollingEnabled = false;
  f.stage.wheel(inner.stageCentre(), -60);
  EXPECT_EQ(inner.scrollOffset(), 150);
  EXPECT_EQ(outer.scrollOffset(), 0);
  const Point start = inner.stageCentre();
  f.stage.pointerDown(start);
  f.stage.pointerMove({start.x, start.y + 80});
  f.stage.pointerUp({start.x, start.y + 80});
  EXPECT_EQ(inner.scrollOffset(), 150);
  inner.scrollingEnabled = true;
  f.stage.wheel(inner.stageCentre(), -60);
  EXPECT_EQ(inner.scrollOffset(), 90);
}

// Space types a blank only where the field allows it; with nothing focused the keys go to the
// stage's own listeners, which learn whether the key is held.
TEST(Stage, KeysGoToTheFocusedFieldOrElseToTheStage) {
  StageFixture f;
  Part& field = box(f.layer, "field", 0, 0, 200, 40);
  field.kind = PartKind::TextField;
  field.text = "two";
  Part& digits = box(f.layer, "digits", 0, 100, 200, 40);
  digits.kind = PartKind::TextField;
  digits.restrict = "0123456789";
  digits.text = "12";
  std::vector<std::string> onStage;
  f.stage.addEventListener(events::KEY_DOWN, [&](Event& e) {
    onStage.push_back(std::to_string(e.keyCode) +
                      (e.keyRepeat == KeyRepeat::Held ? " held" : " first"));
  });

  f.stage.setFocus(&field);
  f.stage.keyDown(KEY_SPACE);
  f.stage.typeText("words");
  f.stage.keyDown(KEY_LEFT);
  EXPECT_EQ(field.text, "two words");
  f.stage.setFocus(&digits);
  f.stage.keyDown(KEY_SPACE);
  EXPECT_EQ(digits.text, "12");
  EXPECT_TRUE(onStage.empty()) << "a focused field takes every key";

  f.stage.setFocus(nullptr);
  f.stage.keyDown(KEY_SPACE);
  f.stage.keyDown(KEY_RIGHT, KeyRepeat::Held);
  EXPECT_EQ(onStage, (std::vector<std::string>{"32 first", "39 held"}));
  EXPECT_EQ(field.text, "two words");
}

TEST(Navigator, CoveredScreensAreDestroyedAndBuiltAnewOnReturn) {
  StageFixture f;
  std::vector<std::string> log;
  Navigator nav(f.stage);
  for (const char* name : {"A", "B", "C"}) {
    nav.registerScreen(name, [&log, name](const ScreenData& data) {
      return std::make_unique<Probe>(name, data, log);
    });
  }
  nav.push("A");
  ScreenData data;
  data.filename = "trip";
  nav.push("B", data);
  f.loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"build A", "activate A", "deactivate A", "build B",
                                           "activate B", "destroy A"}));
  nav.push("C");
  nav.pop();
  EXPECT_EQ(nav.activeName(), "B");
  EXPECT_EQ(nav.activeScreen()->data().filename, "trip");
  nav.popToFirst();
  f.loop.runUntilIdle();
  EXPECT_EQ(nav.names(), std::vector<std::string>{"A"});
  EXPECT_EQ(f.stage.screenLayer().children().size(), 1u);
  nav.pop();
  EXPECT_EQ(nav.activeName(), "A");
}

TEST(Navigator, AHandlerMayNavigateAwayFromItsOwnScreen) {
  StageFixture f;
  std::vector<std::string> log;
  Navigator nav(f.stage);
  nav.registerScreen("A", [&](const ScreenData& data) {
    auto screen = std::make_unique<Probe>("A", data, log);
    Part& button = box(screen->root(), "go", 0, 0, 100, 100);
    button.addEventListener(events::CLICK, [&nav](Event&) { nav.push("B"); });
    button.addEventListener(events::CLICK, [&log](Event& e) { log.push_back(e.target->name); });
    return screen;
  });
  nav.registerScreen(
      "B", [&](const ScreenData& data) { return std::make_unique<Probe>("B", data, log); });
  nav.push("A");
  tap(f.stage, "go");
  EXPECT_EQ(nav.activeName(), "B");
  EXPECT_EQ(log.back(), "go");
  f.loop.runUntilIdle();
  EXPECT_EQ(log.back(), "destroy A");
}

TEST(Tween, MovesToTheTargetOnDisplayFramesWithItsEasing) {
  StageFixture f;
  Part& part = box(f.layer, "part", 0, 0, 10, 10);
  bool done = false;
  Tween::to(f.loop, part, TweenProperty::X, 150, 0.3, Easing::SineInOut, [&] { done = true; });
  f.loop.advance(150);  // the last display frame (30 per second) was at 133.3 ms
  EXPECT_NEAR(part.x, 150 * Tween::ease(Easing::SineInOut, (400.0 / 3) / 300), 1e-9);
  EXPECT_GT(part.x, 0);
  f.loop.advance(200);
  EXPECT_EQ(part.x, 150);
  EXPECT_TRUE(done);
  EXPECT_DOUBLE_EQ(Tween::ease(Easing::SineInOut, 0.5), 0.5);
  EXPECT_NEAR(Tween::ease(Easing::SineInOut, 0.25), 0.1464, 1e-4);
}

TEST(Tween, ANewTweenReplacesTheRunningOneAndADestroyedPartStopsIt) {
  StageFixture f;
  Part& part = box(f.layer, "part", 0, 0, 10, 10);
  int completed = 0;
  Tween::to(f.loop, part, TweenProperty::X, 100, 0.3, Easing::Linear, [&] { ++completed; });
  f.loop.advance(100);
  Tween::to(f.loop, part, TweenProperty::X, -50, 0.3, Easing::Linear, [&] { ++completed; });
  f.loop.advance(400);
  EXPECT_EQ(part.x, -50);
  EXPECT_EQ(completed, 1);
  Tween::to(f.loop, part, TweenProperty::Alpha, 0, 1, Easing::Linear, [&] { ++completed; });
  f.layer.removeChildren();
  f.loop.advance(2000);
  EXPECT_EQ(completed, 1);
}

}  // namespace
}  // namespace kadrel
