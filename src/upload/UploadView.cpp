#include "upload/UploadView.h"

#include <memory>

#include "platform/Translation.h"
#include "ui/Event.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

constexpr double kMargin = 24;
constexpr double kFormWidth = 432;
constexpr double kFieldHeight = 64;
constexpr double kRowStep = 80;
constexpr double kFormTop = 150;
constexpr double kDescriptionHeight = 170;
constexpr double kUploadButtonHeight = 84;
constexpr std::uint32_t kMaskFill = 0xA00B1017;
constexpr const char* kIdleLine = trMark("Upload to YouTube");

}  // namespace

UploadView::UploadView(AppContext& context, Upload& upload, const ScreenData& data)
    : Screen("UploadView", data, trMark("Upload")), context_(context), upload_(upload) {
  // The end of an upload whose screen was left, raised over whatever screen is shown then.
  upload_.onNotice = [&stage = context_.stage](const std::string& message) {
    thrownMessage::raise(message, Upload::kToastMs, stage);
  };
  build();
  setup();
}

UploadView::~UploadView() = default;

void UploadView::build() {
  Part& root = this->root();
  // The width and height are placeholders until layout() fits the background and the bar to the
  // display.
  widgets::addBackground(root, 0, 0);
  widgets::addTitleBar(root, 0, title(), [this] { backButtonHandler(); });
  feedback = &widgets::addLabel(root, "feedback", "", kMargin, theme::kTitleBarHeight + 10,
                                kFormWidth, 40, theme::kBodySize, theme::kText, TextAlign::Center);
  // Both groups are built whatever the login state, so an accepted login needs only a change of
  // visibility. Their fields can be used while hidden.
  loginGroup_ = &root.add("loginState");
  infoGroup_ = &root.add("infoState");
  buildLogin(*loginGroup_);
  buildInfo(*infoGroup_);
}

PanelHost& UploadView::addButtonHost(Part& group, const std::string& name, const std::string& label,
                                     double y) {
  auto panel = std::make_unique<Part>(name + "Clip", PartKind::Shape);
  panel->setBounds(0, 0, kFormWidth, kFieldHeight);
  panel->cornerRadius = 10;
  panel->handCursor = true;
  panel->looks = {Look::filled(theme::kAccent), Look::filled(theme::kAccentPressed)};
  widgets::addLabel(*panel, "label", label, 0, 0, kFormWidth, kFieldHeight, theme::kBodySize + 4,
                    theme::kTextDark, TextAlign::Center)
      .bold = true;
  panel->get("label").touchable = false;
  // This has to happen before the panel is moved into its host, when the pointer becomes null. The
  // reference kept by the listeners stays good, because the move hands over ownership and leaves
  // the part where it is.
  widgets::pressedWhileHeld(*panel, context_.stage);
  auto& host =
      static_cast<PanelHost&>(group.add(std::make_unique<PanelHost>(name, std::move(panel))));
  // The host carries the position within the group, while the panel inside stays at 0, 0. Click
  // listeners go on the panel, reached through getSource().
  host.setBounds(kMargin, y, kFormWidth, kFieldHeight);
  return host;
}

bigInputClipUI& UploadView::addInput(Part& group, const std::string& name,
                                     const std::string& placeholder, bigInputClipUI::Kind kind,
                                     int row) {
  // A multi-line field is 170 high, more than one row step, so it must take the last row. Row 3
  // starts at 150 + 3 * 80 = 390.
  const double height = kind == bigInputClipUI::Kind::Lines ? kDescriptionHeight : kFieldHeight;
  auto& input = static_cast<bigInputClipUI&>(group.add(std::make_unique<bigInputClipUI>(
      context_.stage, name, placeholder, kind, kFormWidth, height)));
  input.x = kMargin;
  input.y = kFormTop + row * kRowStep;
  return input;
}

void UploadView::buildLogin(Part& group) {
  using Kind = bigInputClipUI::Kind;
  userInput = &addInput(group, "userInput", tr("Username"), Kind::Line, 0);
  passInput = &addInput(group, "passInput", tr("Password"), Kind::Password, 1);
  userInput->onEnter = [this] { context_.stage.setFocus(&passInput->field()); };
  passInput->onEnter = [this] {
    upload_.checkLogin(userInput->text(), passInput->text(), Upload::Remembering::Forget);
  };

  auto box = std::make_unique<Part>("storeAccountClip", PartKind::Group);
  box->setBounds(0, 0, kFormWidth, kFieldHeight);
  box->handCursor = true;
  Part& tick = box->add("storeAccountTick", PartKind::Shape);
  tick.setBounds(0, 14, 36, 36);
  tick.cornerRadius = 6;
  tick.touchable = false;
  tick.looks = {Look::filled(0xFFF4F5F7, 0xFFB8C0CC, 2),
                Look::filled(theme::kAccent, 0xFFF4F5F7, 2)};
  widgets::addLabel(*box, "storeAccountLabel", tr("Remember my account"), 52, 0, kFormWidth - 52,
                    kFieldHeight, theme::kBodySize, theme::kText)
      .touchable = false;
  // The whole row takes the tap.
  Part& hit = box->add("storeAccountHit", PartKind::Shape);
  hit.setBounds(0, 0, kFormWidth, kFieldHeight);
  storeAccountBox = static_cast<PanelHost*>(
      &group.add(std::make_unique<PanelHost>("storeAccountBox", std::move(box))));
  storeAccountBox->setBounds(kMargin, kFormTop + 2 * kRowStep, kFormWidth, kFieldHeight);

  loginButton = &addButtonHost(group, "loginButton", tr("Log in"), kFormTop + 3 * kRowStep + 10);
  loginButton->getSource().addEventListener(events::CLICK, [this](Event&) { loginClickHandler(); });
}

void UploadView::buildInfo(Part& group) {
  using Kind = bigInputClipUI::Kind;
  titleInput = &addInput(group, "titleInput", tr("Title"), Kind::Line, 0);
  tagsInput = &addInput(group, "tagsInput", tr("Tags"), Kind::Line, 1);
  titleInput->onCommit = [this](const std::string& text) { upload_.currentTitle = text; };
  tagsInput->onCommit = [this](const std::string& text) { upload_.currentTags = text; };
  titleInput->onEnter = [this] { context_.stage.setFocus(&tagsInput->field()); };
  tagsInput->onEnter = [this] { context_.stage.setFocus(&descriptionText->field()); };

  auto category = std::make_unique<Part>("catDownClip", PartKind::Shape);
  category->setBounds(0, 0, kFormWidth, kFieldHeight);
  category->cornerRadius = 10;
  category->handCursor = true;
  category->looks = {Look::filled(0xFFF4F5F7, 0xFFB8C0CC, 2),
                     Look::filled(0xFFE2E6EC, theme::kAccent, 3)};
  widgets::addLabel(*category, "catLabel", tr(kCategoryPrompt), 12, 0, kFormWidth - 60,
                    kFieldHeight, 22, bigInputClipUI::kPlaceholderColour)
      .touchable = false;
  widgets::addLabel(*category, "catArrow", "\u25BE", kFormWidth - 44, 0, 32, kFieldHeight, 22,
                    bigInputClipUI::kPlaceholderColour, TextAlign::Center)
      .touchable = false;
  widgets::pressedWhileHeld(*category, context_.stage);
  category->addEventListener(events::CLICK, [this](Event&) {
    ScreenData data;
    data.itemData = "YoutubeCategory";
    context_.nav.push("SettingsOptionView", std::move(data));
  });
  catDown = static_cast<PanelHost*>(
      &group.add(std::make_unique<PanelHost>("catDown", std::move(category))));
  catDown->setBounds(kMargin, kFormTop + 2 * kRowStep, kFormWidth, kFieldHeight);

  descriptionText = &addInput(group, "descriptionText", tr("Description"), Kind::Lines, 3);
  descriptionText->onCommit = [this](const std::string& text) { upload_.currentDesc = text; };

  // Over the form, not over the upload button, which cancels while the mask is up.
  const double formBottom = descriptionText->y + kDescriptionHeight;
  uploadingMask = &group.add("uploadingMask", PartKind::Shape);
  uploadingMask->setBounds(0, kFormTop - 10, 0, formBottom - kFormTop + 20);
  uploadingMask->looks = {Look::filled(kMaskFill)};
  uploadingMask->visible = false;

  auto button = std::make_unique<Part>("uploadButton", PartKind::Shape);
  button->setBounds(0, 0, kFormWidth, kUploadButtonHeight);
  button->cornerRadius = 10;
  button->handCursor = true;
  button->looks = {Look::filled(theme::kAccent), Look::filled(theme::kAccentPressed)};
  Part& bar = button->add("progressBar", PartKind::Shape);
  bar.setBounds(0, kUploadButtonHeight - 10, kFormWidth, 10);
  bar.cornerRadius = 4;
  bar.scaleX = 0;
  bar.touchable = false;
  bar.looks = {Look::filled(0xFF2E7D32)};
  widgets::addLabel(*button, "lineOne", tr(kIdleLine), 0, 8, kFormWidth, 40, theme::kBodySize + 4,
                    theme::kTextDark, TextAlign::Center)
      .bold = true;
  widgets::addLabel(*button, "lineTwo", "", 0, 44, kFormWidth, 26, theme::kSmallSize,
                    theme::kTextDark, TextAlign::Center);
  button->get("lineOne").touchable = false;
  button->get("lineTwo").touchable = false;
  widgets::pressedWhileHeld(*button, context_.stage);
  button->addEventListener(events::CLICK, [this](Event&) { uploadClickHandler(); });
  uploadButtonClip = static_cast<PanelHost*>(
      &group.add(std::make_unique<PanelHost>("uploadButtonClip", std::move(button))));
  uploadButtonClip->setBounds(kMargin, formBottom + 20, kFormWidth, kUploadButtonHeight);
}

void UploadView::setup() {
  if (upload_.logged) {
    setState("info");
    fillInfo();
  } else {
    setState("login");
    const auto& settings = context_.settings;
    if (settings && settings->value("storeAccount") == "yes") {
      fillStoredAccount();
      setStoreAccount(true);
    } else {
      setStoreAccount(false);
    }
  }
  storeAccountBox->getSource().addEventListener(events::CLICK, [this](Event&) {
    if (_storeAccount) return setStoreAccount(false);
    whenKeyringServes([this] { setStoreAccount(true); });
  });
}

void UploadView::whenKeyringServes(std::function<void()> then) {
  const auto refuse = [this] {
    setStoreAccount(false);
    showFeedback(tr("The password cannot be remembered on this computer, as it has no keyring"));
  };
  if (!context_.credentials) return refuse();
  context_.credentials->lookup(
      Upload::kPasswordEntry, lifetime_.guard([refuse, then = std::move(then)](
                                                  const Result<std::optional<std::string>>& found) {
        if (found.ok()) {
          then();
        } else {
          refuse();
        }
      }));
}

void UploadView::fillStoredAccount() {
  const XmlRecord& settings = *context_.settings;
  const std::string user = settings.value("youtube/username");
  if (!user.empty()) userInput->showText(user);
  // Older settings files kept the password in the clear; it serves where the keyring has none.
  const std::string older = settings.value("youtube/password");
  const auto fill = [this](const std::string& password) {
    if (!password.empty() && passInput->isEmpty() &&
        context_.stage.focus() != &passInput->field()) {
      passInput->showText(password);
    }
  };
  if (!context_.credentials) return fill(older);
  context_.credentials->lookup(
      Upload::kPasswordEntry,
      lifetime_.guard([this, fill, older](const Result<std::optional<std::string>>& found) {
        fill(found.ok() && found.value() ? *found.value() : older);
        // The user name stays; a password typed now could not be remembered.
        if (!found.ok()) setStoreAccount(false);
      }));
}

void UploadView::fillInfo() {
  if (!upload_.currentTitle.empty()) titleInput->showText(upload_.currentTitle);
  if (!upload_.currentTags.empty()) tagsInput->showText(upload_.currentTags);
  // The pair is a code and a label; the label is shown, in the text colour instead of the
  // placeholder's.
  if (upload_.currentCat.size() == 2) {
    Part& label = catDown->getSource().get("catLabel");
    label.text = upload_.currentCat[1];
    label.textColor = bigInputClipUI::kTextColour;
  }
  if (!upload_.currentDesc.empty()) descriptionText->showText(upload_.currentDesc);
  showUploadState();
}

void UploadView::showUploadState() {
  if (!upload_.uploading) return;
  if (upload_.currentVideoID.empty()) {
    showUploadingMask(true);
    showUploadButton(tr(Upload::kUploadingLine), tr("Click to cancel"), 0);
  } else {
    showUploadButton(tr("File Uploaded"), "", 1);
  }
}

void UploadView::setStoreAccount(bool on) {
  _storeAccount = on;
  storeAccountBox->getSource().get("storeAccountTick").look = on ? 2 : 1;
}

void UploadView::setState(const std::string& state) {
  state_ = state;
  loginGroup_->visible = state == "login";
  infoGroup_->visible = state == "info";
  // The old message belongs to the state being left, so callers show a new one after the change.
  showFeedback("");
  clearFocus();
}

void UploadView::activate() {
  upload_.listen(WeakRef<UploadListener>(*this, lifetime_.watch()));
}

void UploadView::deactivate() {
  upload_.unlisten(*this);
}

void UploadView::layout(int width, int height) {
  Part& root = this->root();
  widgets::fitChrome(root, width, height, context_.stage);
  const double left = (width - kFormWidth) / 2;
  // Parts inside the groups already sit at kMargin, so the groups move by the remainder. At a
  // width of 800, left is 184, the groups go to 160 and the fields land at 184; at 480 the groups
  // stay at 0.
  loginGroup_->x = infoGroup_->x = left - kMargin;
  feedback->x = left;
  // Cancels the group's offset so that the mask starts at the display's left edge: at a width of
  // 800 it is -160 inside a group at 160.
  uploadingMask->x = kMargin - left;
  uploadingMask->width = width;
  // No field holds the focus when the screen is shown or changes.
  clearFocus();
}

void UploadView::loginClickHandler() {
  if (userInput->isEmpty()) {
    return showFeedback(tr("Please fill your username with valid information"));
  }
  if (passInput->isEmpty()) {
    return showFeedback(tr("Please fill your password with valid information"));
  }
  upload_.checkLogin(userInput->text(), passInput->text(),
                     _storeAccount ? Upload::Remembering::Remember : Upload::Remembering::Forget);
}

void UploadView::uploadClickHandler() {
  if (upload_.uploading) {
    if (upload_.currentVideoID.empty()) return upload_.cancelUploadHandler();
    const Status opened = context_.links.open(upload_.watchAddress(upload_.currentVideoID));
    if (!opened.ok()) showFeedback(opened.error());
    return;
  }
  const auto refuse = [this](const std::string& message, bigInputClipUI* field) {
    showFeedback(message);
    if (field) context_.stage.setFocus(&field->field());
  };
  if (titleInput->isEmpty()) return refuse(tr("Please input a valid title"), titleInput);
  if (tagsInput->isEmpty()) return refuse(tr("Please input at least one valid tag"), tagsInput);
  if (upload_.currentCat.empty()) return refuse(tr("Please select a category"), nullptr);
  if (descriptionText->isEmpty()) {
    return refuse(tr("Please input a valid description"), descriptionText);
  }
  showFeedback("");
  upload_.uploadTempServer(data().videoFile);
}

void UploadView::backButtonHandler() {
  // Marks a running job as left before the screen goes, so its outcome is shown as a toast.
  upload_.clearForm();
  context_.nav.pop();
}

void UploadView::showFeedback(const std::string& text) {
  feedback->text = text;
}

void UploadView::showUploadingMask(bool shown) {
  uploadingMask->visible = shown;
}

void UploadView::showUploadButton(const std::string& lineOne, const std::string& lineTwo,
                                  double progress) {
  Part& button = uploadButtonClip->getSource();
  button.get("lineOne").text = lineOne;
  button.get("lineTwo").text = lineTwo;
  // A progress of 0.25 makes the bar 108 of its 432 pixels wide.
  button.get("progressBar").scaleX = progress;
}

void UploadView::clearFocus() {
  // The commit handlers must have run by the time this returns, because uploadTempServer copies
  // the form values right afterwards.
  context_.stage.setFocus(nullptr);
}

void UploadView::resetUploadButton() {
  showUploadButton(tr(kIdleLine), "", 0);
}

void UploadView::loginChecking() {
  showFeedback(tr("Checking credentials with YouTube"));
}

void UploadView::loginAccepted() {
  setState("info");
  showFeedback(tr("Login accepted"));
}

void UploadView::loginFailed(const std::string& message, const std::string&) {
  showFeedback(message);
}

void UploadView::passwordNotRemembered() {
  showFeedback(tr(Upload::kNotRememberedText));
}

void UploadView::uploadStarted() {
  showUploadingMask(true);
  // Commits the field being edited: the upload reads the form next.
  clearFocus();
  showUploadButton(tr(Upload::kUploadingLine), "", 0);
  showFeedback(tr("Uploading to YouTube ..."));
}

void UploadView::piecesSent(int sent, int total) {
  showUploadButton(Upload::uploadingLine(sent, total), tr("Click to cancel"),
                   static_cast<double>(sent) / total);
}

void UploadView::piecesDelivered() {
  showFeedback(tr("Upload complete, getting response from YouTube"));
}

void UploadView::published(const UploadPublished& upload) {
  showUploadingMask(false);
  showUploadButton(tr("File Uploaded"), "", 1);
  showFeedback(upload.message);
  ScreenData data;
  data.xmlInfo = upload.descriptor;
  context_.nav.push("ShareView", std::move(data));
}

void UploadView::uploadFailed(const std::string& message) {
  showFeedback(message);
  showUploadingMask(false);
  resetUploadButton();
}

void UploadView::uploadCancelled() {
  showUploadingMask(false);
  resetUploadButton();
  showFeedback(tr("Upload cancelled by user"));
}

}  // namespace kadrel
