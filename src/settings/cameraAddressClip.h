#pragma once

#include "platform/Translation.h"

#include <functional>
#include <string>

#include "ui/Part.h"
#include "ui/Stage.h"

namespace kadrel {

// The camera picker's address entry: a text field addressText for a network camera or a video
// file, a button useAddressButton, and a line addressFeedback that says why a text is no
// camera. Use (or Enter) hands a text that names a camera to onChosen.
class cameraAddressClip : public Part {
 public:
  cameraAddressClip(double width, Stage& stage);

  static constexpr double kHeight = 112;
  static constexpr const char* kPlaceholder = trMark("rtsp://…, http(s)://… or file:PATH");

  // The typed text; empty while the field shows its placeholder.
  std::string address() const;
  // Takes the typed text when it names a camera, or says why not.
  void useAddressHandler();

  std::function<void(const std::string& name)> onChosen;

 private:
  Part* field_;
  Part* feedback_;
};

}  // namespace kadrel
