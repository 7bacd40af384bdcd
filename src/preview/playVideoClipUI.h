#pragma once

#include "ui/PanelHost.h"

namespace kadrel {

// The wrapper of the player's controls overlay playVideoClip: a band across the bottom of the
// screen with the position marker's track on top, the current time and the duration under its
// ends, and the rewind, play, pause and forward buttons. The track is a group turned a quarter
// turn, so that the marker moves along its vertical axis from left to right on the screen;
// scrollerHitArea, upright over it, takes presses and drags. The back button lies at the top of
// the screen, above the band, and fades with it.
class playVideoClipUI : public PanelHost {
 public:
  explicit playVideoClipUI(double width);

  static constexpr double kHeight = 170;
  // The ends of the marker's track along the track's vertical axis.
  static constexpr double scrollerBounds[2] = {-215.5, 212.5};

  // Puts scrollerClip at time seconds of duration seconds: the track's start at 0, its end at
  // the duration. An unknown duration keeps it at the start.
  void moveScroller(double seconds, double durationSeconds);
  // The time at the track's point nearest to stagePoint: 0 at its start, the duration at its end.
  double timeAt(Point stagePoint, double durationSeconds);
  // Centres the controls in a band of that width.
  void fitWidth(double width);
  // Puts the back button at the screen's top-left corner, overlayTop above the band.
  void placeBackButton(double overlayTop);

  Part& part(const char* name) { return getSource().get(name); }
};

}  // namespace kadrel
