#pragma once

#include <memory>
#include <string>

#include "format/Xml.h"

namespace kadrel {

// A published upload: the video's id, its descriptor as written beside the video, and the
// sentence that tells the user ("Upload complete - Video ID is …", with why the descriptor
// could not be written when it could not).
struct UploadPublished {
  std::string videoId;
  std::shared_ptr<XmlRecord> descriptor;
  std::string message;
};

// What the upload controller tells whoever follows it: the upload screen while it is active, or
// the command line. It says what happened; the follower decides what it shows and where the
// user goes. Loop thread; a report may come from inside a call to the controller.
class UploadListener {
 public:
  virtual ~UploadListener() = default;

  // The gateway is being asked whether the account is valid.
  virtual void loginChecking() = 0;
  // The account was accepted and serves every upload of this run.
  virtual void loginAccepted() = 0;
  // The login did not succeed: message tells the user; reason is why the gateway could not be
  // reached, empty when it answered.
  virtual void loginFailed(const std::string& message, const std::string& reason) = 0;
  // An accepted password that was to be remembered could not be.
  virtual void passwordNotRemembered() = 0;

  // An upload starts. The form is read right after this report, so a screen commits the field
  // being edited now.
  virtual void uploadStarted() = 0;
  // A piece request has completed and another follows: pieces sent so far, pieces in all.
  virtual void piecesSent(int sent, int total) = 0;
  // The closing request has completed; the publishing call is under way.
  virtual void piecesDelivered() = 0;
  virtual void published(const UploadPublished& upload) = 0;
  // The upload ended without a video: message tells the user why.
  virtual void uploadFailed(const std::string& message) = 0;
  // The user's cancel was taken.
  virtual void uploadCancelled() = 0;
  // A request of the upload failed in transport. The upload is left as it is, so that a tap on
  // the screen cancels it.
  virtual void transportFailed(const std::string& reason) = 0;
};

}  // namespace kadrel
