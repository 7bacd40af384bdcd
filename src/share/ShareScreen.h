#pragma once

#include <string>

#include "platform/Xml.h"

namespace kadrel {

enum class ShareService { Facebook, Twitter };

// What the sharing controller reads from and writes into the share screen it serves. The screen
// attaches itself to the controller while it is the active screen.
class ShareScreen {
 public:
  virtual ~ShareScreen() = default;

  // The message as the user has it now.
  virtual std::string message() const = 0;
  // The video's full address, whatever the message holds.
  virtual const std::string& fullUrl() const = 0;
  // The descriptor the screen was opened with.
  virtual const XmlRecord& descriptor() const = 0;

  virtual void setFeedback(const std::string& text) = 0;
  // Hides the authorization panel and its backdrop and disposes of the web view.
  virtual void hideAuthorization() = 0;
  // The service's button takes no more taps and shows its check mark.
  virtual void markShared(ShareService service) = 0;
  // The request has ended without a post, for reason. The feedback line has said so where the
  // share screen says anything; a screen stays as it is, ready for another try.
  virtual void requestFailed(ShareService /*service*/, const std::string& /*reason*/) {}
};

}  // namespace kadrel
