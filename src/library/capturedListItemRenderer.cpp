#include "library/capturedListItemRenderer.h"

#include <map>
#include <vector>

#include "library/CaptureListEvent.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kTextX = 205;
constexpr double kTextWidth = capturedListItemRenderer::kWidth - kTextX - 10;
constexpr double kButtonHeight = 56;
constexpr double kButtonGap = 12;
constexpr double kMenuButtonWidth = (capturedListItemRenderer::kWidth - 5 * kButtonGap) / 4;
constexpr double kOverlayInset = 20;
constexpr double kBarWidth = 300;
constexpr std::uint32_t kOverlayFill = 0xFF141C27;
constexpr double kQuestionX =
    capturedListItemRenderer::kThumbnailX + capturedListItemRenderer::kThumbnailWidth + 4;
constexpr double kMarkWidth = 96;

const std::map<std::string, std::string>& actionCodes() {
  static const std::map<std::string, std::string> codes = {
      {"listPlayButton", CaptureListEvent::ITEM_PLAY},
      {"listPreviewButton", CaptureListEvent::ITEM_PREVIEW},
      {"listRenderButton", CaptureListEvent::ITEM_RENDER},
      {"listShareButton", CaptureListEvent::ITEM_SHARE},
      {"listUploadButton", CaptureListEvent::ITEM_UPLOAD},
      {"listDeleteButton", CaptureListEvent::ITEM_DELETE},
      {"listCancelButton", CaptureListEvent::ITEM_CANCEL},
      {"listConfirmButton", CaptureListEvent::ITEM_CONFIRM},
      {"listConfirmCancelButton", CaptureListEvent::ITEM_CONFIRM_CANCEL},
  };
  return codes;
}

// An overlay over the whole panel, hidden until a row asks for it.
Part& addOverlay(Part& panel, const std::string& name, std::optional<std::uint32_t> fill) {
  Part& overlay = panel.add(name, fill ? PartKind::Shape : PartKind::Group);
  overlay.setBounds(0, 0, capturedListItemRenderer::kWidth, capturedListItemRenderer::kHeight);
  if (fill) overlay.looks = {Look::filled(*fill)};
  capturedListItemRenderer::hideOverlay(overlay);
  return overlay;
}

}  // namespace

capturedListItemRenderer::capturedListItemRenderer(Stage& stage)
    : Part("capturedListItemRenderer", PartKind::Shape) {
  setBounds(0, 0, kWidth, kHeight);
  touchable = false;
  looks = {Look::filled(theme::kRow)};
  Part& line = add("itemRendererLine", PartKind::Shape);
  line.setBounds(0, kHeight - 1, kWidth, 1);
  line.touchable = false;
  line.looks = {Look::filled(theme::kRowLine)};
  Part& box = add("thumbnailBox", PartKind::Shape);
  box.setBounds(kThumbnailX, kThumbnailY, kThumbnailWidth, kThumbnailHeight);
  box.touchable = false;
  box.looks = {Look::filled(0xFF000000)};

  firstLine_ = &widgets::addLabel(*this, "firstLine", {}, kTextX, 16, kTextWidth, 32, 22);
  firstLine_->bold = true;
  secLine_ = &widgets::addLabel(*this, "secLine", {}, kTextX, 52, kTextWidth, 26, theme::kBodySize,
                                theme::kTextMuted);
  thirdLine_ = &widgets::addLabel(*this, "thirdLine", {}, kTextX, 82, kTextWidth, 26,
                                  theme::kBodySize, theme::kTextMuted);

  // Under the shadow, so that it dims with the row.
  buildUploadedMark();

  shadow_ = &add("itemRendererShadow", PartKind::Shape);
  shadow_->setBounds(0, 0, kWidth, kHeight);
  shadow_->looks = {Look::filled(0xFF000000)};
  shadow_->alpha = 0;
  shadow_->handCursor = true;
  shadow_->addEventListener(events::CLICK, [this](Event&) {
    CaptureListEvent event(CaptureListEvent::LIST_ITEM_CLICK, this);
    dispatchEvent(event);
  });

  buildMenu(stage);
  buildConfirmation(stage);
  buildProgress(stage);
}

void capturedListItemRenderer::buildMenu(Stage& stage) {
  menu_ = &addOverlay(*this, "itemRendererSelected", std::nullopt);
  for (const auto& [name, label] :
       std::vector<std::pair<std::string, std::string>>{{"listPlayButton", "Play"},
                                                        {"listPreviewButton", "Preview"},
                                                        {"listUploadButton", "Upload"},
                                                        {"listShareButton", "Share"},
                                                        {"listRenderButton", "Render"},
                                                        {"listDeleteButton", "Delete"},
                                                        {"listCancelButton", "Cancel"}}) {
    addActionButton(*menu_, name, label, kMenuButtonWidth, *this, stage);
  }
}

// The question stands beside the thumbnail, which the row shows while it asks, and names the
// entry it is about.
void capturedListItemRenderer::buildConfirmation(Stage& stage) {
  confirmation_ = &addOverlay(*this, "itemRendererConfirmation", kOverlayFill);
  const double width = kWidth - kQuestionX;
  confirmation_->setBounds(kQuestionX, 0, width, kHeight);
  widgets::addLabel(*confirmation_, "confirmText", {}, 0, 8, width, 30, theme::kTitleSize - 6,
                    theme::kText, TextAlign::Center)
      .bold = true;
  widgets::addLabel(*confirmation_, "confirmSubject", {}, kButtonGap, 38, width - 2 * kButtonGap,
                    24, kSubjectFontSize, theme::kAccent & 0xFFFFFF, TextAlign::Center);
  const double buttonWidth = (width - 3 * kButtonGap) / 2;
  Part& yes = addActionButton(*confirmation_, "listConfirmButton", "Yes", buttonWidth,
                              *confirmation_, stage);
  Part& no = addActionButton(*confirmation_, "listConfirmCancelButton", "No", buttonWidth,
                             *confirmation_, stage);
  const double y = kHeight - kButtonHeight - 6;
  yes.x = kButtonGap;
  yes.y = y;
  no.x = 2 * kButtonGap + buttonWidth;
  no.y = y;
}

void capturedListItemRenderer::buildUploadedMark() {
  uploadedMark_ = &add("uploadedMark", PartKind::Shape);
  uploadedMark_->setBounds(kWidth - kMarkWidth - 10, 84, kMarkWidth, 24);
  uploadedMark_->cornerRadius = 12;
  uploadedMark_->touchable = false;
  uploadedMark_->looks = {Look::filled(theme::kAccentSoft)};
  widgets::addLabel(*uploadedMark_, "uploadedMarkText", "Uploaded", 0, 0, kMarkWidth, 24,
                    theme::kSmallSize, theme::kAccent & 0xFFFFFF, TextAlign::Center)
      .touchable = false;
  uploadedMark_->visible = false;
}

void capturedListItemRenderer::buildProgress(Stage& stage) {
  progress_ = &addOverlay(*this, "itemRendererProgress", kOverlayFill);
  widgets::addLabel(*progress_, "lineOne", {}, kOverlayInset, 14, kBarWidth, 30, 20, theme::kText)
      .bold = true;
  widgets::addLabel(*progress_, "lineTwo", {}, kOverlayInset, 48, kBarWidth, 26, theme::kBodySize,
                    theme::kTextMuted);
  Part& track = progress_->add("itemRenderProgressTrack", PartKind::Shape);
  track.setBounds(kOverlayInset, 88, kBarWidth, 12);
  track.cornerRadius = 6;
  track.touchable = false;
  track.looks = {Look::filled(theme::kBarLine)};
  Part& bar = progress_->add("itemRenderProgressBar", PartKind::Shape);
  bar.setBounds(kOverlayInset, 88, kBarWidth, 12);
  bar.cornerRadius = 6;
  bar.touchable = false;
  bar.scaleX = 0;
  bar.looks = {Look::filled(theme::kAccent)};
  Part& cancel =
      widgets::addButton(*progress_, "renderCancelButton", "Cancel", kWidth - kOverlayInset - 120,
                         (kHeight - kButtonHeight) / 2, 120, kButtonHeight);
  widgets::pressedWhileHeld(cancel, stage);
}

Part& capturedListItemRenderer::addActionButton(Part& parent, const std::string& name,
                                                const std::string& label, double width,
                                                Part& target, Stage& stage) {
  Part& button = widgets::addButton(parent, name, label, 0, 0, width, kButtonHeight);
  widgets::pressedWhileHeld(button, stage);
  button.addEventListener(events::CLICK, [&target, code = actionCodes().at(name)](Event&) {
    CaptureListEvent event(CaptureListEvent::LIST_MENU_CLICK, code);
    target.dispatchEvent(event);
  });
  return button;
}

std::uint32_t capturedListItemRenderer::titleColor(LibraryRow::Tone tone) {
  switch (tone) {
    case LibraryRow::Tone::Capture:
      return kCaptureTitleColor;
    case LibraryRow::Tone::Sequence:
      return kSequenceTitleColor;
    case LibraryRow::Tone::Plain:
      break;
  }
  return theme::kText;
}

void capturedListItemRenderer::setItemRendererMode(LibraryRow::Mode mode, bool uploaded) {
  mode_ = mode;
  const bool video = mode == LibraryRow::Mode::Video;
  uploadedMark_->visible = video && uploaded;
  const std::vector<std::pair<const char*, bool>> shown = {{"listPlayButton", video},
                                                           {"listPreviewButton", !video},
                                                           {"listUploadButton", video && !uploaded},
                                                           {"listShareButton", video && uploaded},
                                                           {"listRenderButton", !video},
                                                           {"listDeleteButton", true},
                                                           {"listCancelButton", true}};
  // The buttons on offer stand side by side, in this order.
  double x = kButtonGap;
  for (const auto& [name, on] : shown) {
    Part& button = menu_->get(name);
    button.setShown(on);
    if (!on) continue;
    button.x = x;
    button.y = (kHeight - kButtonHeight) / 2;
    x += kMenuButtonWidth + kButtonGap;
  }
}

void capturedListItemRenderer::showOverlay(Part& overlay) {
  overlay.visible = true;
  overlay.alpha = 1;
  overlay.touchable = true;
  overlay.childrenTouchable = true;
}

void capturedListItemRenderer::hideOverlay(Part& overlay) {
  overlay.visible = false;
  overlay.alpha = 1;
  overlay.touchable = false;
  overlay.childrenTouchable = false;
}

}  // namespace kadrel
