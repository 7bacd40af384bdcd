#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Translation.h"
#include "share/Share.h"
#include "share/ShareListener.h"
#include "share/UrlShortener.h"
#include "share/shareClipUI.h"
#include "ui/AppContext.h"
#include "ui/Screen.h"

namespace kadrel {

// The share screen of an uploaded video: its title, description and address, a message to
// edit, the short address, Facebook and Twitter posts through an authorization panel, and the
// Buzz, Tumblr, e-mail and SMS links. The sharing controller reports to it while it is active.
class ShareView : public Screen, public ShareListener {
 public:
  ShareView(AppContext& context, Share& share, const ScreenData& data);

  static constexpr const char* kMailSubject = "Watch my new time-lapse video";
  static constexpr const char* kNoWebView = trMark("Sign-in is not available on this computer");
  static constexpr double kPanelTop = 110;
  static constexpr double kPopUpOffset = 5;
  static constexpr double kWebViewWidth = 460;
  static constexpr double kFacebookWebViewHeight = 400;
  static constexpr double kTwitterWebViewHeight = 625;

  void activate() override;
  void deactivate() override;
  void layout(int width, int height) override;
  bool backKeyHandled() override;

  // ShareListener.
  std::string message() const override;
  const std::string& fullUrl() const override { return fullUrl_; }
  const XmlRecord& descriptor() const override { return descriptor_; }
  void progressed(const std::string& text) override { setFeedback(text); }
  void signInEnded(ShareService) override { hideAuthorization(); }
  void posted(ShareService service, const std::string& text) override;
  void failed(ShareService service, const std::string& text, const std::string& reason) override;

  void setFeedback(const std::string& text);
  // Hides the authorization panel and its backdrop and disposes of the web view.
  void hideAuthorization();
  // The service's button takes no more taps and shows its check mark.
  void markShared(ShareService service);

  // The short address once the shortener has answered.
  const std::optional<std::string>& shortUrl() const { return shortUrl_; }
  shareClipUI& clip() { return *clip_; }

 private:
  std::unique_ptr<Part> buildPanel();
  Part& addShareButton(Part& buttons, const std::string& name, int index, PartKind kind);
  void shortenURL();
  void shortURLClickHandler();
  void openAuthorization(ShareService service);
  void closePanelHandler();
  void openLink(const std::string& url);

  AppContext& context_;
  Share& share_;
  XmlRecord descriptor_;
  std::string fullUrl_;
  std::optional<std::string> shortUrl_;
  std::unique_ptr<UrlShortener> shortener_;
  shareClipUI* clip_ = nullptr;
  Part* message_ = nullptr;
  Lifetime lifetime_;
};

}  // namespace kadrel
