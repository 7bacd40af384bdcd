#include "shell/StartView.h"

#include "format/Url.h"
#include "platform/Translation.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

constexpr double kButtonWidth = 240;
constexpr double kButtonHeight = 84;
constexpr double kShareSize = 56;
constexpr double kHomeTextHeight = 70;
constexpr double kNoCameraToastMs = 4000;
constexpr const char* kWhatsNew = trMark(
    "\u2022 New 720P support \n"
    "\u2022 New upload sharing interface \n"
    "\u2022 Show temp files on captured list \n"
    "\u2022 Store YouTube credentials \n"
    "\u2022 Overall tweaks and bug fixes");

std::unique_ptr<Part> picturePanel(const std::string& name, const std::string& artwork,
                                   double width, double height) {
  auto panel = std::make_unique<Part>(name, PartKind::Picture);
  panel->width = width;
  panel->height = height;
  panel->looks = {Look::picture(artwork)};
  return panel;
}

}  // namespace

std::string StartView::facebookShareLink(const std::string& site) {
  return "https://www.facebook.com/sharer.php?u=" + percentEncode(site);
}

std::string StartView::twitterShareLink(const std::string& site) {
  return "https://twitter.com/share?url=" + percentEncode(site) +
         "&text=" + percentEncode(kTweetText) + "&counturl=" + percentEncode(site);
}

std::string StartView::buzzPostLink(const std::string& site) {
  return "https://www.google.com/buzz/post?url=" + site;
}

StartView::StartView(AppContext& context, Settings& settings, const ScreenData& data)
    : Screen("StartView", data),
      context_(context),
      settings_(settings),
      site_(context.config.get(Config::kWebsiteUrl)) {
  build();
}

void StartView::build() {
  Part& root = this->root();
  root.add(std::make_unique<PanelHost>("backgroundClipUI",
                                       picturePanel("backgroundClip", "background", 0, 0)));
  logo_ = static_cast<PanelHost*>(&root.add(std::make_unique<PanelHost>(
      "logoHomeClipUI", picturePanel("logoHomeClip", "logoHome", kLogoWidth, kLogoHeight))));
  logo_->getSource().touchable = false;
  homeText_ = static_cast<PanelHost*>(&root.add(std::make_unique<PanelHost>(
      "homeTextClipUI", picturePanel("homeTextClip", "homeText", 250, kHomeTextHeight))));
  homeText_->getSource().touchable = false;

  addButtonPanel("newCaptureButton", kButtonWidth, kButtonHeight,
                 [this] { startCaptureHandler(); });
  addButtonPanel("listButton", kButtonWidth, kButtonHeight,
                 [this] { context_.nav.push("VideoListView"); });
  addButtonPanel("settingsButton", kButtonWidth, kButtonHeight,
                 [this] { context_.nav.push("SettingsView"); });
  addButtonPanel("faqButton", kButtonWidth, kButtonHeight,
                 [this] { context_.nav.push("FaqView"); });

  addShareGroup("facebookGroup", "facebookButton", &facebookLink);
  addShareGroup("tweetGroup", "tweetButton", &twitterLink);
  addShareGroup("buzzGroup", "buzzButton", &buzzLink);

  Part& whatsNew = root.add("whatsNewButton", PartKind::Picture);
  whatsNew.width = 56;
  whatsNew.height = 56;
  whatsNew.handCursor = true;
  whatsNew.looks = {Look::picture("whatsNewButton")};
  whatsNew.addEventListener(events::CLICK, [this](Event&) { togglePopUpVersionHandler(); });

  Part& website = widgets::addLabel(root, "websiteLink", site_, 0, 0, 0, 30, theme::kSmallSize,
                                    theme::kSky, TextAlign::Right);
  website.touchable = true;
  website.handCursor = true;
  website.addEventListener(events::CLICK, [this](Event&) { openLink(site_); });

  widgets::addLabel(root, "versionLabel", getAppVersion(), 0, 0, 0, 30, theme::kSmallSize,
                    theme::kTextMuted, TextAlign::Right);
  buildPopUp();
}

PanelHost& StartView::addButtonPanel(const std::string& name, double width, double height,
                                     std::function<void()> tapped) {
  auto panel = std::make_unique<Part>(name, PartKind::Picture);
  panel->width = width;
  panel->height = height;
  panel->handCursor = true;
  panel->looks = {Look::picture(name), Look::picture(name + "_down")};
  Part& source = *panel;
  auto& host = static_cast<PanelHost&>(
      root().add(std::make_unique<PanelHost>(name + "UI", std::move(panel))));
  widgets::pressedWhileHeld(source, context_.stage);
  source.addEventListener(events::CLICK, [tapped = std::move(tapped)](Event&) { tapped(); });
  return host;
}

void StartView::addShareGroup(const std::string& groupName, const std::string& picture,
                              const std::string* link) {
  Part& group = root().add(groupName);
  Part& button = group.add(picture, PartKind::Picture);
  button.width = kShareSize;
  button.height = kShareSize;
  button.handCursor = true;
  button.highlightOnHover = true;
  button.looks = {Look::picture(picture), Look::picture(picture + "Color")};
  group.width = kShareSize;
  group.height = kShareSize;
  group.addEventListener(events::CLICK, [this, link](Event&) { socialMediaClickHandler(*link); });
}

void StartView::buildPopUp() {
  auto panel = std::make_unique<Part>("popUpVersion", PartKind::Shape);
  panel->width = 400;
  panel->height = 230;
  panel->cornerRadius = 14;
  panel->shadow = true;
  panel->handCursor = true;
  // Opaque: the home screen's texts must not show through the list of changes.
  panel->looks = {Look::filled(0xFF222D3B, theme::kAccent, 2)};
  widgets::addLabel(*panel, "titleText", tr("What's new"), 24, 16, 352, 32, theme::kBodySize + 4,
                    theme::kAccent)
      .bold = true;
  Part& desc = widgets::addLabel(*panel, "descText", tr(kWhatsNew), 24, 58, 352, 160,
                                 theme::kBodySize, theme::kText);
  desc.wrap = true;
  Part& source = *panel;
  root().add(std::make_unique<PanelHost>("popUpVersionUI", std::move(panel)));
  source.addEventListener(events::CLICK, [this](Event&) { togglePopUpVersionHandler(); });
  popUp_ = &source;
}

void StartView::layout(int width, int height) {
  Part& root = this->root();
  widgets::fitChrome(root, width, height, context_.stage);
  fitLogo(width, height);

  const double column = width - kButtonWidth - 20;
  const double shareTop = height - kShareSize - 56;
  const double top = std::max(homeText_->y + kHomeTextHeight, height * 0.42);
  // The last button ends above the share row.
  const double step = std::min(kButtonHeight + 14, (shareTop - top - kButtonHeight) / 3);
  const char* buttons[] = {"newCaptureButtonUI", "listButtonUI", "settingsButtonUI", "faqButtonUI"};
  for (int i = 0; i < 4; ++i) {
    Part& host = root.get(buttons[i]);
    host.x = column;
    host.y = top + i * step;
  }
  const char* groups[] = {"facebookGroup", "tweetGroup", "buzzGroup"};
  for (int i = 0; i < 3; ++i) {
    Part& group = root.get(groups[i]);
    group.x = column + 14 + i * (kShareSize + 22);
    group.y = shareTop;
  }
  Part& website = root.get("websiteLink");
  website.width = width - column;
  website.x = width - website.width - 20;
  website.y = height - 40;
  Part& whatsNew = root.get("whatsNewButton");
  whatsNew.x = width - whatsNew.width - 16;
  whatsNew.y = 16;
  Part& version = root.get("versionLabel");
  version.width = 160;
  version.x = whatsNew.x - version.width - 10;
  version.y = 28;
  Part& popUpHost = root.get("popUpVersionUI");
  popUpHost.x = (width - popUp_->width) / 2;
  popUpHost.y = (height - popUp_->height) / 2;
  updateHandler();
}

void StartView::fitLogo(int width, int height) {
  const bool scaled = height - 20 < kLogoHeight;
  const double factor = scaled ? (height - 30) / kLogoHeight : 1;
  Part& logo = logo_->getSource();
  logo.scaleX = factor;
  logo.scaleY = factor;
  // A scaled logo moves the home text only while this screen is showing.
  if (!scaled || context_.nav.activeScreen() == this) {
    homeText_->y = kHomeTextTop * factor;
  }
  logo_->x = 10;
  logo_->y = 10;
  homeText_->x = std::max(kLogoWidth * factor + 10, width - 270.0);
}

void StartView::updateHandler() {
  if (!linksBuilt_) {
    facebookLink = facebookShareLink(site_);
    twitterLink = twitterShareLink(site_);
    buzzLink = buzzPostLink(site_);
    linksBuilt_ = true;
  }
  popUp_->parent()->visible = settings_.showRecentChanges;
}

void StartView::startCaptureHandler() {
  if (!context_.camera.isSupported()) {
    thrownMessage::raise(tr(kNoCameraText), kNoCameraToastMs, context_.stage);
    return;
  }
  context_.nav.push("CaptureView");
}

void StartView::togglePopUpVersionHandler() {
  Part& host = *popUp_->parent();
  host.visible = !host.visible;
}

std::string StartView::getAppVersion() const {
  return context_.nativeApp.versionLabel();
}

void StartView::socialMediaClickHandler(const std::string& link) {
  openLink(link);
}

void StartView::openLink(const std::string& link) {
  if (const Status opened = context_.links.open(link); !opened.ok()) {
    // The browser could not be started: say so instead of doing nothing.
    thrownMessage::raise(opened.error(), 3000, context_.stage);
  }
}

}  // namespace kadrel
