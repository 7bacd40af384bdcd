#include "ui/Widgets.h"

#include <algorithm>

#include "platform/Translation.h"
#include "ui/Theme.h"

namespace kadrel::widgets {

namespace {
// Room before the back button, and from it to the title.
constexpr double kTitleSpacer = 8;
// The title is inset by this much on both sides, so it stays centred in the whole bar although the
// button is on the left. With a 90-pixel button the inset is 106, which leaves 268 for the title
// on a 480-pixel bar.
constexpr double kTitleInset = theme::kBackButtonSize + 2 * kTitleSpacer;
}  // namespace

Part& addBackground(Part& parent, double width, double height) {
  Part& background = parent.add("backgroundClip", PartKind::Picture);
  background.width = width;
  background.height = height;
  background.touchable = false;
  background.looks = {
      Look::gradient(theme::kBackgroundTop, theme::kBackgroundBottom, "background")};
  return background;
}

Part& addTitleBar(Part& parent, double width, const std::string& title,
                  std::function<void()> onBack) {
  Part& bar = parent.add("titleBar", PartKind::Shape);
  bar.width = width;
  bar.height = theme::kTitleBarHeight;
  bar.looks = {Look::filled(theme::kBar)};
  Part& line = bar.add("titleBarLine", PartKind::Shape);
  line.y = theme::kTitleBarHeight - 2;
  line.width = width;
  line.height = 2;
  line.touchable = false;
  line.looks = {Look::filled(theme::kBarLine)};

  Part& back = bar.add("backButton", PartKind::Picture);
  back.x = kTitleSpacer;
  back.width = theme::kBackButtonSize;
  back.height = theme::kBackButtonSize;
  back.handCursor = true;
  back.looks = {Look::picture("backButton"), Look::picture("backButtonDown")};
  back.addEventListener(events::MOUSE_DOWN, [&back](Event&) { back.look = 2; });
  back.addEventListener(events::MOUSE_UP, [&back](Event&) { back.look = 1; });
  back.addEventListener(events::MOUSE_OUT, [&back](Event&) { back.look = 1; });
  back.addEventListener(events::CLICK, [onBack = std::move(onBack)](Event&) {
    if (onBack) onBack();
  });

  addLabel(bar, "titleText", tr(title), kTitleInset, 0, width - 2 * kTitleInset,
           theme::kTitleBarHeight, theme::kTitleSize, theme::kText, TextAlign::Center)
      .bold = true;
  return bar;
}

void fitChrome(Part& root, double width, double height, const Stage& stage) {
  if (Part* background = root.find("backgroundClip")) {
    background->width = width;
    background->height = height;
  }
  if (Part* bar = root.find("titleBar")) {
    bar->width = width;
    bar->get("titleBarLine").width = width;
    Part& title = bar->get("titleText");
    // The width has to be set before fitFont, which measures against it. Fitting starts again from
    // the full title size, so a title shrunk on a narrow display grows back on a wider one.
    title.width = width - 2 * kTitleInset;
    fitFont(title, stage, theme::kTitleSize);
  }
}

void fitFont(Part& text, const Stage& stage, double largestSize,
             const std::vector<std::string>& texts) {
  // Width is taken to grow in proportion to font size, so one measurement at the largest size is
  // enough: a text 400 wide in a part 300 wide turns size 20 into 15. With several texts the
  // smallest result wins. The part's width, font family and bold flag must be set beforehand.
  text.fontSize = largestSize;
  for (const std::string& shown : texts.empty() ? std::vector<std::string>{text.text} : texts) {
    const double shownWidth = stage.measureText(shown, largestSize, text.fontFamily, text.bold).x;
    if (shownWidth > text.width) {
      text.fontSize = std::min(text.fontSize, largestSize * text.width / shownWidth);
    }
  }
}

Part& addButton(Part& parent, const std::string& name, const std::string& label, double x, double y,
                double width, double height) {
  Part& button = parent.add(name, PartKind::Shape);
  button.setBounds(x, y, width, height);
  // Half the height makes the ends semicircles.
  button.cornerRadius = height / 2;
  button.handCursor = true;
  button.looks = {Look::filled(theme::kAccent), Look::filled(theme::kAccentPressed)};
  Part& text = addLabel(button, "label", label, 0, 0, width, height, theme::kBodySize + 2,
                        theme::kTextDark, TextAlign::Center);
  text.bold = true;
  text.touchable = false;
  return button;
}

Part& addLabel(Part& parent, const std::string& name, const std::string& text, double x, double y,
               double width, double height, double fontSize, std::uint32_t colour,
               TextAlign align) {
  Part& label = parent.add(name, PartKind::Text);
  label.text = text;
  label.setBounds(x, y, width, height);
  label.fontSize = fontSize;
  label.fontFamily = theme::kFont;
  label.textColor = colour;
  label.align = align;
  label.touchable = false;
  return label;
}

Part& addPicture(Part& parent, const std::string& name, const std::string& artwork, double x,
                 double y, double width, double height) {
  Part& picture = parent.add(name, PartKind::Picture);
  picture.setBounds(x, y, width, height);
  picture.looks = {Look::picture(artwork)};
  return picture;
}

void pressedWhileHeld(Part& part, Stage& stage) {
  part.addEventListener(events::MOUSE_DOWN, [&part, &stage](Event&) {
    part.look = 2;
    // The release listener has to remove itself but learns its id only after it is registered, so
    // the id sits in shared storage that the listener holds too. The lifetime watch covers a part
    // destroyed while held, because this listener belongs to the stage and can outlast it.
    auto id = std::make_shared<ListenerId>();
    auto alive = part.lifetime();
    *id = stage.addEventListener(events::MOUSE_UP, [&part, &stage, id, alive](Event&) {
      if (alive.alive()) part.look = 1;
      stage.removeEventListener(*id);
    });
  });
}

}  // namespace kadrel::widgets
