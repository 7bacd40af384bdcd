#include "ui/thrownMessage.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/TextFit.h"
#include "ui/Tween.h"

namespace kadrel {

namespace {
constexpr const char* kFont = "Droid Sans";
constexpr double kFontSize = 13;
constexpr double kTextLeft = 30;
constexpr double kTextTop = 5;
constexpr double kBottomGap = 50;
// Room around the measured lines for glyphs that reach past their advance and for the
// spacing between lines.
constexpr double kGlyphSlack = 2;

// The toasts on show, on the loop thread, so that the one up on a stage is found.
std::vector<thrownMessage*>& toastsOnShow() {
  static std::vector<thrownMessage*> toasts;
  return toasts;
}
}  // namespace

void thrownMessage::raise(const std::string& message, double delayMs, Stage& stage) {
  if (thrownMessage* shown = onShow(stage)) return shown->offer(message, delayMs);
  show(message, delayMs, stage, {});
}

void thrownMessage::raiseAtOnce(const std::string& message, double delayMs, Stage& stage) {
  thrownMessage* shown = onShow(stage);
  if (!shown) {
    show(message, delayMs, stage, {});
    shown = onShow(stage);
  }
  shown->replaceWith(message, delayMs);
}

void thrownMessage::show(const std::string& message, double delayMs, Stage& stage,
                         std::deque<Waiting> waiting) {
  std::shared_ptr<thrownMessage> toast(new thrownMessage(message, delayMs, stage));
  toast->waiting_ = std::move(waiting);
  toast->build();
  toast->fadeIn();
  stage.attach(std::move(toast));
}

thrownMessage::thrownMessage(const std::string& message, double delayMs, Stage& stage)
    : stage_(stage), message_(message), delayMs_(delayMs) {
  toastsOnShow().push_back(this);
}

thrownMessage::~thrownMessage() {
  std::erase(toastsOnShow(), this);
  if (resizeListener_) stage_.removeEventListener(resizeListener_);
  if (facingListener_) stage_.removeEventListener(facingListener_);
}

thrownMessage* thrownMessage::onShow(const Stage& stage) {
  for (thrownMessage* toast : toastsOnShow()) {
    if (&toast->stage_ == &stage && toast->container_) return toast;
  }
  return nullptr;
}

void thrownMessage::offer(const std::string& message, double delayMs) {
  if (message == message_) {
    if (waiting_.empty()) stay(delayMs);
    return;
  }
  for (Waiting& waiting : waiting_) {
    if (waiting.message != message) continue;
    waiting.delayMs = delayMs;
    return;
  }
  waiting_.push_back({message, delayMs});
  if (waiting_.size() > kMostWaiting) waiting_.pop_front();
  if (upSince_) holdUntil(upUntil_);
}

void thrownMessage::replaceWith(const std::string& message, double delayMs) {
  unhurried_ = true;
  std::erase_if(waiting_,
                [&message](const Waiting& waiting) { return waiting.message == message; });
  if (message != message_) {
    message_ = message;
    panel_->get("messageText").text = message_;
    layOut();
  }
  stay(delayMs);
}

void thrownMessage::build() {
  auto container = std::make_unique<Part>("thrownMessage");
  container->alpha = 0;
  container->touchable = false;
  container->childrenTouchable = false;
  container->shadow = true;

  Part& panel = container->add("messagePanel", PartKind::Shape);
  // The corner is an ellipse kCornerSize across, so its radius is half that.
  panel.cornerRadius = kCornerSize / 2;
  panel.looks = {Look::filled(0xFF525151, 0xFF696868, 3)};

  Part& text = panel.add("messageText", PartKind::Text);
  text.text = message_;
  text.fontFamily = kFont;
  text.textColor = 0xFFFFFF;

  panel_ = &panel;
  container_ = &stage_.overlayLayer().add(std::move(container));
  layOut();
  resizeListener_ = stage_.addEventListener(events::RESIZE, [this](Event&) { layOut(); });
  facingListener_ = stage_.addEventListener(events::FACING_CHANGE, [this](Event&) { layOut(); });
}

// Sizes the panel to its lines: as many as the message needs within the display's width.
void thrownMessage::layOut() {
  const double widest = std::max(1.0, stage_.viewWidth() - 2 * (kSideMargin + kTextLeft));
  const double tallest = std::max(1.0, stage_.viewHeight() - kBottomGap - 2 * kTextTop);
  const FittedText fitted =
      TextFit::fit(message_, widest, tallest, kFontSize, kFont, false,
                   [this](const std::string& line, double size, const std::string& family,
                          bool bold) { return stage_.measureText(line, size, family, bold); });
  Part& text = panel_->get("messageText");
  text.fontSize = fitted.fontSize;
  const double lineSlack = kGlyphSlack * static_cast<double>(fitted.lines.size());
  text.setBounds(kTextLeft, kTextTop, std::ceil(fitted.width) + kGlyphSlack,
                 std::ceil(fitted.height + lineSlack));
  panel_->width = text.width + 2 * kTextLeft;
  panel_->height = text.height + 2 * kTextTop;
  panel_->x = -panel_->width / 2;
  panel_->y = -panel_->height / 2;
  position();
}

void thrownMessage::position() {
  // The panel's centre, in the display as the user sees it.
  const double across = stage_.viewWidth() / 2.0;
  const double down = stage_.viewHeight() - kBottomGap - panel_->height / 2;
  if (stage_.facing() == Facing::QuarterTurned) {
    // The user's "down" runs towards the stage's left edge.
    container_->rotation = 90;
    container_->x = stage_.width() - down;
    container_->y = across;
  } else {
    container_->rotation = 0;
    container_->x = across;
    container_->y = down;
  }
}

void thrownMessage::fadeIn() {
  Tween::to(stage_.loop(), *container_, TweenProperty::Alpha, 1, kFadeSeconds, Easing::Linear,
            [this] { stay(delayMs_); });
}

void thrownMessage::stay(double delayMs) {
  delayMs_ = delayMs;
  if (fadingOut_) {
    fadingOut_ = false;
    fadeIn();
    return;
  }
  // Still fading in: the stay starts once the panel is fully up.
  if (container_->alpha < 1) return;
  const double now = stage_.loop().now();
  if (!upSince_) upSince_ = now;
  holdUntil(now + delayMs_);
}

void thrownMessage::holdUntil(double until) {
  upUntil_ = waiting_.empty() || unhurried_ ? until : std::min(until, *upSince_ + kHurriedStayMs);
  const double left = upUntil_ - stage_.loop().now();
  if (left <= 0) {
    timer_.reset();
    return fadeOut();
  }
  timer_ = std::make_unique<Timer>(stage_.loop(), left, 1);
  timer_->onComplete = [this] { fadeOut(); };
  timer_->start();
}

void thrownMessage::fadeOut() {
  fadingOut_ = true;
  upSince_.reset();
  Tween::to(stage_.loop(), *container_, TweenProperty::Alpha, 0, kFadeSeconds, Easing::Linear,
            [this] { remove(); });
}

void thrownMessage::remove() {
  stage_.removeEventListener(resizeListener_);
  stage_.removeEventListener(facingListener_);
  resizeListener_ = 0;
  facingListener_ = 0;
  stage_.overlayLayer().remove(*container_);
  container_ = nullptr;
  if (!waiting_.empty()) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    show(next.message, next.delayMs, stage_, std::move(waiting_));
  }
  // Let the stage drop us once the notice that brought us here has returned.
  stage_.loop().post([&stage = stage_, self = this] { stage.detach(self); });
}

}  // namespace kadrel
