#pragma once

#include "platform/Png.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

// The player of one rendered video (videoURL): it names the file and shows its first frame,
// taken from the thumbnail written beside the video.
class PlayerView : public Screen {
 public:
  PlayerView(AppContext& context, const ScreenData& data);

  // There is no controls overlay to close, so the back key always leaves the player.
  bool backKeyHandled() override { return false; }
  void layout(int width, int height) override;

  Part* videoDisplay = nullptr;

 private:
  void build();
  void loadFirstFrame();
  void fitFrame();

  AppContext& context_;
  PngDecoder loader_;
};

}  // namespace kadrel
