#pragma once

#include <string>

namespace kadrel {

// What the upload screen shows of the upload controller's work. The active upload screen
// implements it and hands itself to Upload::attach; the controller never looks its parts up.
class UploadReport {
 public:
  virtual ~UploadReport() = default;

  // The one-line feedback under the form.
  virtual void showFeedback(const std::string& text) = 0;
  // A login was accepted: the screen changes to "info", which clears the feedback line.
  virtual void showInfoState() = 0;
  // The overlay over the form while an upload runs.
  virtual void showUploadingMask(bool shown) = 0;
  // The upload button: its two lines and how much of its progress bar is filled (0 to 1).
  virtual void showUploadButton(const std::string& lineOne, const std::string& lineTwo,
                                double progress) = 0;
  // The gateway gave no answer to a login check: text for the feedback line, and the reason,
  // which a report with room for it shows as well.
  virtual void showLoginFailure(const std::string& text, const std::string& /*reason*/) {
    showFeedback(text);
  }
  // Takes the keyboard focus from every field, which commits the one being edited.
  virtual void clearFocus() = 0;
  // A request of the upload failed in transport. The upload is left as it is, so that a tap on
  // the screen cancels it; a report with no one to tap ends the upload there.
  virtual void showTransportFailure(const std::string& /*reason*/) {}
};

}  // namespace kadrel
