#include "preview/playVideoClipUI.h"

#include <algorithm>
#include <memory>

#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kTrackTop = 34;
constexpr double kTrackThickness = 6;
constexpr double kMarkerSize = 22;
constexpr double kTimeTop = 50;
constexpr double kTimeWidth = 110;
constexpr double kButtonTop = 84;
constexpr double kButtonSize = 66;
constexpr double kButtonGap = 28;
constexpr std::uint32_t kBand = 0xD00B1017;
constexpr std::uint32_t kTrack = 0xFF33445A;
// How far from the track a press still lands on it.
constexpr double kTrackReach = 18;
constexpr double kBackButtonInset = 8;

Part& addButton(Part& panel, const char* name, const char* artwork) {
  Part& button = widgets::addPicture(panel, name, artwork, 0, kButtonTop, kButtonSize, kButtonSize);
  button.handCursor = true;
  return button;
}

std::unique_ptr<Part> makePanel(double width) {
  auto panel = std::make_unique<Part>("playVideoClip");
  panel->setBounds(0, 0, width, playVideoClipUI::kHeight);
  Part& band = panel->add("overlayBand", PartKind::Shape);
  band.looks = {Look::filled(kBand)};
  // The track's area for presses and drags, upright so that it can be hit.
  Part& hitArea = panel->add("scrollerHitArea", PartKind::Shape);
  hitArea.handCursor = true;
  Part& track = panel->add("scrollerTrack");
  track.rotation = -90;
  track.childrenTouchable = false;
  const double from = playVideoClipUI::scrollerBounds[0];
  const double to = playVideoClipUI::scrollerBounds[1];
  Part& line = track.add("scrollerLine", PartKind::Shape);
  line.setBounds(-kTrackThickness / 2, from, kTrackThickness, to - from);
  line.cornerRadius = kTrackThickness / 2;
  line.looks = {Look::filled(kTrack)};
  Part& scroller = track.add("scrollerClip");
  Part& knob = scroller.add("scrollerKnob", PartKind::Shape);
  knob.setBounds(-kMarkerSize / 2, -kMarkerSize / 2, kMarkerSize, kMarkerSize);
  knob.cornerRadius = kMarkerSize / 2;
  knob.looks = {Look::filled(theme::kAccent)};
  widgets::addLabel(*panel, "currentTime", "00:00", 0, kTimeTop, kTimeWidth, 24, theme::kBodySize,
                    theme::kText);
  widgets::addLabel(*panel, "durationTime", "00:00", 0, kTimeTop, kTimeWidth, 24, theme::kBodySize,
                    theme::kTextMuted, TextAlign::Right);
  addButton(*panel, "rewindButton", "playerRewindButton");
  addButton(*panel, "playButton", "previewPlayButton");
  addButton(*panel, "pauseButton", "playerPauseButton");
  addButton(*panel, "forwardButton", "playerForwardButton");
  Part& back = widgets::addPicture(*panel, "backButton", "backButton", kBackButtonInset, 0,
                                   theme::kBackButtonSize, theme::kBackButtonSize);
  back.looks.push_back(Look::picture("backButtonDown"));
  back.handCursor = true;
  return panel;
}

}  // namespace

playVideoClipUI::playVideoClipUI(double width) : PanelHost("playVideoClipUI", makePanel(width)) {
  fitWidth(width);
  moveScroller(0, 0);
}

void playVideoClipUI::fitWidth(double width) {
  this->width = width;
  Part& panel = getSource();
  panel.width = width;
  part("overlayBand").setBounds(0, 0, width, kHeight);
  const double centre = width / 2;
  // The track's middle is half-way between its ends.
  const double trackMiddle = (scrollerBounds[0] + scrollerBounds[1]) / 2;
  Part& track = part("scrollerTrack");
  track.x = centre - trackMiddle;
  track.y = kTrackTop;
  part("scrollerHitArea")
      .setBounds(track.x + scrollerBounds[0] - kTrackReach, kTrackTop - kTrackReach,
                 scrollerBounds[1] - scrollerBounds[0] + 2 * kTrackReach, 2 * kTrackReach);
  part("currentTime").x = track.x + scrollerBounds[0];
  part("durationTime").x = track.x + scrollerBounds[1] - kTimeWidth;
  const double playX = centre - kButtonSize / 2;
  part("playButton").x = playX;
  part("pauseButton").x = playX;
  part("rewindButton").x = playX - kButtonGap - kButtonSize;
  part("forwardButton").x = playX + kButtonSize + kButtonGap;
}

void playVideoClipUI::placeBackButton(double overlayTop) {
  part("backButton").y = kBackButtonInset - overlayTop;
}

double playVideoClipUI::timeAt(Point stagePoint, double durationSeconds) {
  const double along = part("scrollerTrack").toLocal(stagePoint).y;
  const double fraction = (along - scrollerBounds[0]) / (scrollerBounds[1] - scrollerBounds[0]);
  return std::clamp(fraction, 0.0, 1.0) * durationSeconds;
}

void playVideoClipUI::moveScroller(double seconds, double durationSeconds) {
  const double fraction = durationSeconds > 0 ? seconds / durationSeconds : 0;
  part("scrollerClip").y = scrollerBounds[0] + (scrollerBounds[1] - scrollerBounds[0]) * fraction;
}

}  // namespace kadrel
