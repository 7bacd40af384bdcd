#pragma once

#include <string>

#include "format/Xml.h"

namespace kadrel {

enum class ShareService { Facebook, Twitter };

// What the sharing controller reads from and tells whoever asked for a post: the share screen
// while it is active, or the command line. It says what happened; the follower decides what it
// shows. Loop thread; a report may come from inside a call to the controller.
class ShareListener {
 public:
  virtual ~ShareListener() = default;

  // The message as the user has it now: read when the post is sent.
  virtual std::string message() const = 0;
  // The video's full address, whatever the message holds.
  virtual const std::string& fullUrl() const = 0;
  // The descriptor of the video being shared.
  virtual const XmlRecord& descriptor() const = 0;

  // How far the request has come, in words for the user.
  virtual void progressed(const std::string& text) = 0;
  // The sign-in of the request is over: its web view is not needed any more.
  virtual void signInEnded(ShareService service) = 0;
  // The post was accepted; text tells the user.
  virtual void posted(ShareService service, const std::string& text) = 0;
  // The request ended without a post, for reason; text tells the user, where anything is said
  // (it may be empty). A listener stays ready for another try.
  virtual void failed(ShareService service, const std::string& text, const std::string& reason) = 0;
};

}  // namespace kadrel
