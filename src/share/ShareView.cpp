#include "share/ShareView.h"

#include "format/Text.h"
#include "format/Url.h"
#include "platform/Translation.h"
#include "share/ShareMessage.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

namespace kadrel {

namespace {

constexpr double kPanelWidth = 480;
constexpr double kPanelHeight = 690;
constexpr double kButtonSize = 70;
constexpr double kButtonStep = 78;
constexpr double kButtonsTop = 360;
constexpr std::uint32_t kFacebookBlue = 0xFF3B5998;

XmlRecord descriptorOf(const ScreenData& data) {
  if (data.xmlInfo) return *data.xmlInfo;
  return *XmlRecord::parse("<KadrelDescriptor/>");
}

Part& addShape(Part& parent, const std::string& name, PartKind kind, double x, double y,
               double width, double height, std::vector<Look> looks) {
  Part& part = parent.add(name, kind);
  part.setBounds(x, y, width, height);
  part.looks = std::move(looks);
  part.cornerRadius = 8;
  return part;
}

}  // namespace

ShareView::ShareView(AppContext& context, Share& share, const ScreenData& data)
    : Screen("ShareView", data, trMark("Share")),
      context_(context),
      share_(share),
      descriptor_(descriptorOf(data)),
      fullUrl_(descriptor_.value("uploadinfo/url")) {
  Part& root = this->root();
  widgets::addBackground(root, 0, 0);
  widgets::addTitleBar(root, 0, title(), [this] { context_.nav.popToFirst(); });
  Part& message = addShape(root, "shareMsg", PartKind::TextField, 10, kPanelTop + 134, 460, 170,
                           {Look::filled(0xFF111821, theme::kBarLine, 1)});
  message.wrap = true;
  message.fontSize = theme::kBodySize;
  message.text = ShareMessage::about(fullUrl_);
  message_ = &message;
  widgets::addLabel(root, "feedback", "", 10, kPanelTop + 312, 460, 30, theme::kSmallSize,
                    theme::kAccent);
  clip_ = static_cast<shareClipUI*>(&root.add(std::make_unique<shareClipUI>(buildPanel())));
  clip_->x = 0;
  clip_->y = kPanelTop;
  shortenURL();
}

std::unique_ptr<Part> ShareView::buildPanel() {
  auto panel = std::make_unique<Part>("shareClip");
  panel->setBounds(0, 0, kPanelWidth, kPanelHeight);
  Part& title =
      widgets::addLabel(*panel, "titleText", upperCased(descriptor_.value("uploadinfo/title")), 10,
                        0, 460, 30, 22, theme::kText);
  title.bold = true;
  Part& description =
      widgets::addLabel(*panel, "descriptionText", descriptor_.value("uploadinfo/description"), 10,
                        32, 460, 44, theme::kSmallSize, theme::kTextMuted);
  description.wrap = true;

  Part& linkInput = panel->add("linkInput");
  linkInput.setBounds(10, 84, 340, 40);
  Part& field = addShape(linkInput, "inputField", PartKind::TextField, 0, 0, 340, 40,
                         {Look::filled(0xFF111821, theme::kBarLine, 1)});
  field.text = fullUrl_;
  field.fontSize = theme::kSmallSize;

  Part& toggle = addShape(*panel, "shortURLClip", PartKind::Shape, 360, 84, 110, 40,
                          {Look::filled(theme::kRow, theme::kBarLine, 1),
                           Look::filled(theme::kAccent, theme::kAccent, 1)});
  widgets::addLabel(toggle, "shortURLLabel", tr("Short URL"), 0, 10, 110, 20, theme::kSmallSize,
                    theme::kText, TextAlign::Center)
      .touchable = false;
  toggle.handCursor = true;
  toggle.alpha = 0.5;
  // Deaf until the short address is known; without its key, a tap says what is missing.
  toggle.touchable = context_.config.get(Config::kGoogleApiKey).empty();
  toggle.addEventListener(events::CLICK, [this](Event&) { shortURLClickHandler(); });

  Part& buttons = panel->add("shareButtons");
  buttons.setBounds(10, kButtonsTop, 460, kButtonSize);
  Part& facebook = addShareButton(buttons, "facebookButton", 0, PartKind::Picture);
  facebook.looks = {Look::picture("facebookButton", kFacebookBlue)};
  facebook.addEventListener(events::CLICK,
                            [this](Event&) { openAuthorization(ShareService::Facebook); });
  Part& twitter = addShareButton(buttons, "twitterButton", 1, PartKind::Picture);
  twitter.looks = {Look::picture("tweetButton", theme::kSky)};
  twitter.addEventListener(events::CLICK,
                           [this](Event&) { openAuthorization(ShareService::Twitter); });
  for (Part* button : {&facebook, &twitter}) {
    Part& check = widgets::addLabel(*button, "sharedCheck", "\u2713", kButtonSize - 26, -6, 30, 30,
                                    26, 0x3DDC84);
    check.bold = true;
    check.visible = false;
  }
  for (const auto service : {ShareService::Facebook, ShareService::Twitter}) {
    if (!share_.missingSetting(service).empty()) {
      (service == ShareService::Facebook ? facebook : twitter).alpha = 0.5;
    }
  }

  Part& buzz = addShareButton(buttons, "buzzButton", 2, PartKind::Picture);
  buzz.looks = {Look::picture("buzzButton", 0xFF4C8BF5), Look::picture("buzzButtonColor")};
  buzz.highlightOnHover = true;
  buzz.addEventListener(events::CLICK, [this](Event&) {
    const std::string& shown = root().get("inputField").text;
    openLink(context_.config.get(Config::kBuzzPost) + "?url=" + percentEncode(shown));
  });
  const struct {
    const char* name;
    const char* label;
    std::uint32_t colour;
  } others[] = {{"tumblrButton", "t", 0xFF36465D},
                {"emailButton", "@", 0xFF6C7A89},
                {"smsButton", "SMS", 0xFF2E9E5B}};
  for (int i = 0; i < 3; ++i) {
    Part& button = addShareButton(buttons, others[i].name, 3 + i, PartKind::Shape);
    button.looks = {Look::filled(0xFF000000 | others[i].colour)};
    Part& label = widgets::addLabel(button, std::string(others[i].name) + "Label", others[i].label,
                                    0, 20, kButtonSize, 30, 24, theme::kText, TextAlign::Center);
    label.bold = true;
    label.touchable = false;
  }
  buttons.get("tumblrButton").addEventListener(events::CLICK, [this](Event&) {
    openLink(context_.config.get(Config::kTumblrLogin));
  });
  buttons.get("emailButton").addEventListener(events::CLICK, [this](Event&) {
    openLink("mailto:" + context_.config.get(Config::kContactEmail) +
             "?subject=" + percentEncode(kMailSubject) + "&body=" + percentEncode(message()));
  });
  Part& sms = buttons.get("smsButton");
  sms.addEventListener(events::CLICK, [this](Event&) { openLink("sms:"); });
  // Offered only where a program takes the address.
  sms.visible = false;
  context_.links.hasHandler("sms",
                            lifetime_.guard([&sms](bool handled) { sms.visible = handled; }));

  Part& modal = addShape(*panel, "modalClip", PartKind::Shape, 0, -kPanelTop, kPanelWidth,
                         kPanelHeight + kPanelTop, {Look::filled(0xB0000000)});
  modal.cornerRadius = 0;
  modal.visible = false;
  modal.addEventListener(events::CLICK, [this](Event&) { closePanelHandler(); });
  Part& popUp = addShape(*panel, "popUpStageView", PartKind::Shape, 0, kPopUpOffset, kPanelWidth,
                         kFacebookWebViewHeight + 10,
                         {Look::filled(kFacebookBlue), Look::filled(0xFF000000 | theme::kSky)});
  popUp.visible = false;
  // Where the sign-in page shows; the web view lies over it.
  addShape(popUp, "stageViewArea", PartKind::Shape, 10, 0, kWebViewWidth, kFacebookWebViewHeight,
           {Look::filled(0xFFF4F6F8)})
      .cornerRadius = 0;
  return panel;
}

Part& ShareView::addShareButton(Part& buttons, const std::string& name, int index, PartKind kind) {
  Part& button = buttons.add(name, kind);
  button.setBounds(index * kButtonStep, 0, kButtonSize, kButtonSize);
  button.cornerRadius = 12;
  button.handCursor = true;
  return button;
}

void ShareView::activate() {
  share_.listen(WeakRef<ShareListener>(*this, lifetime_.watch()));
}

void ShareView::deactivate() {
  share_.unlisten(*this);
}

void ShareView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height, context_.stage);
  Part& modal = root().get("modalClip");
  modal.width = width;
  modal.height = height;
}

void ShareView::shortenURL() {
  const std::string key = context_.config.get(Config::kGoogleApiKey);
  if (!context_.http || key.empty()) return;
  shortener_ =
      std::make_unique<UrlShortener>(*context_.http, context_.config.get(Config::kShortenerProxy),
                                     context_.config.get(Config::kShortenerApi));
  // Without a short address the toggle stays dimmed and the full address in use.
  shortener_->shorten(fullUrl_, key, lifetime_.guard([this](Result<std::string> shortUrl) {
    if (!shortUrl) return;
    shortUrl_ = std::move(*shortUrl);
    Part& toggle = root().get("shortURLClip");
    toggle.alpha = 1;
    toggle.touchable = true;
  }));
}

void ShareView::shortURLClickHandler() {
  if (!shortUrl_ && context_.config.get(Config::kGoogleApiKey).empty()) {
    setFeedback(Config::missingText("The short address", Config::kGoogleApiKey));
    return;
  }
  Part& toggle = root().get("shortURLClip");
  Part& field = root().get("inputField");
  Part& message = root().get("shareMsg");
  if (toggle.look == 1) {
    toggle.look = 2;
    if (shortUrl_) {
      field.text = *shortUrl_;
      message.text = ShareMessage::withAddress(message.text, fullUrl_, *shortUrl_);
    }
  } else {
    toggle.look = 1;
    field.text = fullUrl_;
    if (shortUrl_) message.text = ShareMessage::withAddress(message.text, *shortUrl_, fullUrl_);
  }
}

void ShareView::openAuthorization(ShareService service) {
  const bool facebook = service == ShareService::Facebook;
  if (const std::string missing = share_.missingSetting(service); !missing.empty()) {
    setFeedback(Config::missingText(Share::serviceName(service) + " posting", missing));
    return;
  }
  std::unique_ptr<WebView> view =
      context_.http && context_.makeWebView ? context_.makeWebView() : nullptr;
  if (!view) {
    setFeedback(tr(kNoWebView));
    return;
  }
  view->onFailure = lifetime_.guard([this](const std::string&) {
    hideAuthorization();
    setFeedback(tr(kNoWebView));
  });
  const double webHeight = facebook ? kFacebookWebViewHeight : kTwitterWebViewHeight;
  Part& popUp = root().get("popUpStageView");
  popUp.look = facebook ? 1 : 2;
  popUp.x = 0;
  popUp.y = kPopUpOffset;
  popUp.height = webHeight + 10;
  popUp.get("stageViewArea").height = webHeight;
  view->setStageRect({clip_->x + popUp.x + 10, clip_->y + popUp.y, kWebViewWidth, webHeight});
  clip_->webView = std::move(view);
  if (facebook) {
    share_.requestFacebookAuthorization(clip_->webView);
  } else {
    share_.requestTwitterAuthorization(clip_->webView);
  }
  root().get("modalClip").visible = true;
  popUp.visible = true;
}

void ShareView::closePanelHandler() {
  hideAuthorization();
  setFeedback("");
}

bool ShareView::backKeyHandled() {
  if (!root().get("modalClip").visible) return false;
  closePanelHandler();
  return true;
}

std::string ShareView::message() const {
  return message_->text;
}

void ShareView::setFeedback(const std::string& text) {
  root().get("feedback").text = text;
}

void ShareView::hideAuthorization() {
  root().get("modalClip").visible = false;
  root().get("popUpStageView").visible = false;
  clip_->webView.reset();
}

void ShareView::posted(ShareService service, const std::string& text) {
  markShared(service);
  setFeedback(text);
}

void ShareView::failed(ShareService, const std::string& text, const std::string&) {
  // The buttons stay usable for another try.
  if (!text.empty()) setFeedback(text);
}

void ShareView::markShared(ShareService service) {
  Part& button = root().get(service == ShareService::Facebook ? "facebookButton" : "twitterButton");
  button.touchable = false;
  button.get("sharedCheck").visible = true;
}

void ShareView::openLink(const std::string& url) {
  if (const Status opened = context_.links.open(url); !opened.ok()) setFeedback(opened.error());
}

}  // namespace kadrel
