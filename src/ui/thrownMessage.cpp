/*
 * Shows a short message that fades in, waits and fades out without further help from its caller.
 * Control passes along a chain of callbacks: the end of the first fade starts a one-shot timer,
 * the timer starts the second fade, and the end of that fade removes the parts. The callbacks hold
 * a bare this, so the object must stay attached to the stage until the chain has finished.
 */
#include "ui/thrownMessage.h"

#include "ui/Tween.h"

namespace kadrel {

namespace {
constexpr const char* kFont = "Droid Sans";
constexpr double kFontSize = 13;
constexpr double kTextLeft = 30;
constexpr double kTextTop = 5;
}  // namespace

void thrownMessage::raise(const std::string& message, double delayMs, Stage& stage) {
  std::shared_ptr<thrownMessage> toast(new thrownMessage(message, delayMs, stage));
  toast->build();
  toast->fadeIn();
  stage.attach(std::move(toast));
}

thrownMessage::thrownMessage(const std::string& message, double delayMs, Stage& stage)
    : stage_(stage), message_(message), delayMs_(delayMs) {}

thrownMessage::~thrownMessage() {
  if (resizeListener_) stage_.removeEventListener(resizeListener_);
}

void thrownMessage::build() {
  auto container = std::make_unique<Part>("thrownMessage");
  container->alpha = 0;
  container->touchable = false;
  container->childrenTouchable = false;
  container->shadow = true;

  const Point textSize = stage_.measureText(message_, kFontSize, kFont);
  Part& panel = container->add("messagePanel", PartKind::Shape);
  panel.width = textSize.x + 2 * kTextLeft;
  panel.height = textSize.y + 2 * kTextTop;
  // The panel is centred on the container's origin, so position() places the middle of the panel.
  panel.x = -panel.width / 2;
  panel.y = -panel.height / 2;
  // The corner is an ellipse kCornerSize across, so its radius is half that.
  panel.cornerRadius = kCornerSize / 2;
  panel.looks = {Look::filled(0xFF525151, 0xFF696868, 3)};

  Part& text = panel.add("messageText", PartKind::Text);
  text.text = message_;
  text.fontFamily = kFont;
  text.fontSize = kFontSize;
  text.textColor = 0xFFFFFF;
  text.setBounds(kTextLeft, kTextTop, textSize.x, textSize.y);

  panel_ = &panel;
  container_ = &stage_.overlayLayer().add(std::move(container));
  position();
  // The listener captures this, so it has to be removed before the object goes; remove() does
  // that, and the destructor covers an earlier end.
  resizeListener_ = stage_.addEventListener(events::RESIZE, [this](Event&) { position(); });
}

void thrownMessage::position() {
  container_->x = stage_.width() / 2.0;
  // The sum puts the panel's bottom edge 50 above the display's. On a stage 800 high with a panel
  // 30 high, y is 735 and the panel spans 720 to 750.
  container_->y = stage_.height() - panel_->height - 50 + panel_->height / 2;
}

void thrownMessage::fadeIn() {
  Tween::to(stage_.loop(), *container_, TweenProperty::Alpha, 1, kFadeSeconds, Easing::Linear,
            [this] {
              // The delay is counted from the end of the fade-in, so the time at full opacity is
              // the whole of delayMs_.
              timer_ = std::make_unique<Timer>(stage_.loop(), delayMs_, 1);
              timer_->onComplete = [this] { fadeOut(); };
              timer_->start();
            });
}

void thrownMessage::fadeOut() {
  Tween::to(stage_.loop(), *container_, TweenProperty::Alpha, 0, kFadeSeconds, Easing::Linear,
            [this] { remove(); });
}

void thrownMessage::remove() {
  stage_.removeEventListener(resizeListener_);
  // Zero tells the destructor that the listener is already gone.
  resizeListener_ = 0;
  stage_.overlayLayer().remove(*container_);
  container_ = nullptr;
  // Let the stage drop us once the notice that brought us here has returned.
  stage_.loop().post([&stage = stage_, self = this] { stage.detach(self); });
}

}  // namespace kadrel
