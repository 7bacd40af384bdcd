#include "preview/PreviewView.h"

#include <algorithm>

#include "platform/WeakRef.h"
#include "preview/Preview.h"
#include "preview/Render.h"
#include "settings/SettingsValues.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"
#include "ui/thrownMessage.h"

namespace kadrel {

namespace {

// The controls are laid out on a 480 x 710 area below the title bar, scaled down as one to fit a
// smaller stage, so nothing overlaps or is cut at any size.
constexpr double kContentWidth = 480;
constexpr double kContentHeight = 710;
constexpr double kMargin = 16;
constexpr double kInnerWidth = kContentWidth - 2 * kMargin;
constexpr double kChoiceHeight = 52;
constexpr double kFieldHeight = 64;
constexpr double kRenderButtonWidth = 120;
constexpr double kFieldWidth = kInnerWidth - 10 - kRenderButtonWidth;
constexpr double kFieldTextInset = 14;
constexpr double kFieldFontSize = theme::kBodySize + 2;
constexpr double kModalY = 342;
constexpr double kModalHeight = 276;
constexpr const char* kNameCharacters =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kNameMaxChars = 64;
constexpr int kFrameRates[] = {5, 10, 30, 60};

// A rounded choice with a centred label "itemValue": look 1 normal, look 2 selected.
std::unique_ptr<Part> choicePanel(const std::string& name, const std::string& label, double width) {
  auto panel = std::make_unique<Part>(name, PartKind::Shape);
  panel->width = width;
  panel->height = kChoiceHeight;
  panel->cornerRadius = 10;
  panel->handCursor = true;
  panel->looks = {Look::filled(theme::kRow, theme::kBarLine, 2),
                  Look::filled(theme::kAccentSoft, theme::kAccent, 3)};
  widgets::addLabel(*panel, "itemValue", label, 0, 0, width, kChoiceHeight, theme::kBodySize,
                    theme::kText, TextAlign::Center)
      .bold = true;
  return panel;
}

Part& roundButton(Part& parent, const std::string& name, const std::string& artwork, double x,
                  double y, double size) {
  Part& button = widgets::addPicture(parent, name, artwork, x, y, size, size);
  button.looks[0].fill = theme::kAccent;
  button.cornerRadius = size / 2;
  button.handCursor = true;
  return button;
}

}  // namespace

PreviewView::PreviewView(AppContext& context, Preview& preview, Render& render,
                         const ScreenData& data)
    : Screen("PreviewView", data, "Preview"),
      context_(context),
      preview_(preview),
      render_(render) {
  build();
}

PreviewView::~PreviewView() = default;

void PreviewView::build() {
  Part& root = this->root();
  widgets::addBackground(root, context_.stage.width(), context_.stage.height());
  widgets::addTitleBar(root, context_.stage.width(), title(), [this] { backButtonHandler(); });
  Part& content = root.add("content");
  content.y = theme::kTitleBarHeight;
  content.width = kContentWidth;
  content.height = kContentHeight;

  buildCaptureInfo();
  buildFrameRateButtons();
  buildChoices();

  // Opaque, so its caption stands on its own and not over the controls it covers.
  renderingModal = &content.add("renderingModal", PartKind::Shape);
  renderingModal->setBounds(0, kModalY, kContentWidth, kModalHeight);
  renderingModal->looks = {Look::filled(theme::kBackgroundBottom)};
  renderingModal->visible = false;
  widgets::addLabel(*renderingModal, "renderingText", "Rendering ...", 0, 0, kContentWidth,
                    kModalHeight, theme::kTitleSize, theme::kText, TextAlign::Center);

  previewContainer = &content.add("previewContainer", PartKind::Shape);
  previewContainer->setBounds(kMargin, 10, kInnerWidth, 299);
  previewContainer->cornerRadius = 6;
  previewContainer->clipChildren = true;
  previewContainer->touchable = false;
  previewContainer->looks = {Look::filled(0xFF000000, theme::kBarLine, 2)};

  feedback = &widgets::addLabel(content, "feedback", "", kMargin, 312, kInnerWidth, 28,
                                theme::kBodySize, theme::kAccent, TextAlign::Center);
  buildNameField();
  buildRenderButton();
}

PanelHost& PreviewView::addHost(const std::string& field, std::unique_ptr<Part> panel) {
  return static_cast<PanelHost&>(
      root().get("content").add(std::make_unique<PanelHost>(field, std::move(panel))));
}

void PreviewView::buildCaptureInfo() {
  auto panel = std::make_unique<Part>("captureInfoClip", PartKind::Shape);
  panel->width = kInnerWidth;
  panel->height = 84;
  panel->cornerRadius = 10;
  panel->touchable = false;
  panel->looks = {Look::filled(theme::kRow, theme::kRowLine, 2)};
  widgets::addLabel(*panel, "lineOne", "", 16, 12, 330, 28, theme::kBodySize, theme::kText);
  widgets::addLabel(*panel, "lineTwo", "", 16, 44, 330, 28, theme::kBodySize, theme::kTextMuted);
  roundButton(*panel, "playButton", "previewPlayButton", kInnerWidth - 80, 10, 64);
  roundButton(*panel, "stopButton", "previewStopButton", kInnerWidth - 80, 10, 64).setShown(false);
  captureInfo = &addHost("captureInfo", std::move(panel));
  captureInfo->x = kMargin;
  captureInfo->y = kModalY + 6;
}

void PreviewView::buildFrameRateButtons() {
  Part& content = root().get("content");
  widgets::addLabel(content, "frameRateLabel", "Frame rate (frames per second)", kMargin, 438,
                    kInnerWidth, 24, theme::kSmallSize, theme::kTextMuted);
  PanelHost** fields[] = {&firstFrameButton, &secFrameButton, &thirdFrameButton, &forthFrameButton};
  const char* names[] = {"firstFrameButton", "secFrameButton", "thirdFrameButton",
                         "forthFrameButton"};
  const double width = (kInnerWidth - 3 * 10) / 4;
  for (int i = 0; i < 4; ++i) {
    PanelHost& host = addHost(names[i], choicePanel("frameRateButton", "", width));
    host.x = kMargin + i * (width + 10);
    host.y = 464;
    *fields[i] = &host;
  }
}

void PreviewView::buildChoices() {
  Part& content = root().get("content");
  widgets::addLabel(content, "renderLabel", "Loop and render mode", kMargin, 524, kInnerWidth, 24,
                    theme::kSmallSize, theme::kTextMuted);
  loopButton = &addHost("loopButton", choicePanel("loopClip", "Loop", 136));
  renderModeVideo = &addHost("renderModeVideo", choicePanel("renderModeVideoClip", "Video", 146));
  renderModeSequence =
      &addHost("renderModeSequence", choicePanel("renderModeSequenceClip", "Sequence", 146));
  PanelHost* row[] = {loopButton, renderModeVideo, renderModeSequence};
  double x = kMargin;
  for (PanelHost* host : row) {
    host->x = x;
    host->y = 550;
    x += host->width + 10;
  }
}

void PreviewView::buildNameField() {
  auto panel = std::make_unique<Part>("filenameInputClip", PartKind::Shape);
  panel->width = kFieldWidth;
  panel->height = kFieldHeight;
  panel->cornerRadius = 10;
  panel->looks = {Look::filled(theme::kRow, theme::kBarLine, 2),
                  Look::filled(theme::kRowPressed, theme::kAccent, 3)};
  Part& field = panel->add("filenameInput", PartKind::TextField);
  field.x = kFieldTextInset;
  field.width = kFieldWidth - 2 * kFieldTextInset;
  field.height = kFieldHeight - 6;
  field.text = kPlaceholder;
  field.fontSize = kFieldFontSize;
  field.fontFamily = theme::kFont;
  field.textColor = theme::kText;
  field.restrict = kNameCharacters;
  field.maxChars = kNameMaxChars;
  Part& bar = panel->add("renderProgressClip", PartKind::Shape);
  bar.setBounds(4, kFieldHeight - 8, kFieldWidth - 8, 5);
  bar.cornerRadius = 2;
  bar.scaleX = 0;
  bar.visible = false;
  bar.touchable = false;
  bar.looks = {Look::filled(theme::kAccent)};
  filenameInput = &addHost("filenameInputUI", std::move(panel));
  filenameInput->x = kMargin;
  filenameInput->y = kModalY + kModalHeight + 8;
}

void PreviewView::buildRenderButton() {
  auto panel = std::make_unique<Part>("renderButton", PartKind::Shape);
  panel->width = kRenderButtonWidth;
  panel->height = kFieldHeight;
  panel->cornerRadius = 10;
  panel->handCursor = true;
  panel->looks = {Look::filled(theme::kAccent), Look::filled(theme::kAccentPressed)};
  widgets::addLabel(*panel, "insideText", kRenderText, 0, 0, panel->width, kFieldHeight,
                    theme::kBodySize + 4, theme::kTextDark, TextAlign::Center)
      .bold = true;
  renderButtonClip = &addHost("renderButtonClip", std::move(panel));
  renderButtonClip->x = kMargin + kFieldWidth + 10;
  renderButtonClip->y = filenameInput->y;
}

void PreviewView::attachHandlers() {
  Part& info = captureInfo->getSource();
  info.get("playButton").addEventListener(events::CLICK, [this](Event&) {
    playButtonClickHandler();
  });
  info.get("stopButton").addEventListener(events::CLICK, [this](Event&) {
    stopButtonClickHandler();
  });
  PanelHost* rates[] = {firstFrameButton, secFrameButton, thirdFrameButton, forthFrameButton};
  for (int i = 0; i < 4; ++i) {
    Part& button = rates[i]->getSource();
    button.get("itemValue").text = std::to_string(kFrameRates[i]);
    button.addEventListener(events::CLICK,
                            [this, rate = kFrameRates[i]](Event&) { changeFPSHandler(rate); });
  }
  loopButton->getSource().addEventListener(events::CLICK, [this](Event&) { loopClickHandler(); });
  renderModeSequence->getSource().addEventListener(
      events::CLICK, [this](Event&) { selectRenderMode(RenderMode::Sequence); });
  renderModeVideo->getSource().addEventListener(
      events::CLICK, [this](Event&) { selectRenderMode(RenderMode::Video); });
  Part& button = renderButtonClip->getSource();
  widgets::pressedWhileHeld(button, context_.stage);
  button.addEventListener(events::MOUSE_OUT, [&button](Event&) { button.look = 1; });
  button.addEventListener(events::MOUSE_DOWN,
                          [this](Event&) { pressedAsCancel_ = insideText().text == kCancelText; });
  button.addEventListener(events::CLICK, [this](Event&) {
    // A Cancel released after the render ended has nothing left to cancel; as a Render tap it
    // would only complain about the name the render put back.
    if (pressedAsCancel_ && insideText().text != kCancelText) return;
    startRenderingHandler();
  });
  attachNameFieldHandlers();
}

void PreviewView::attachNameFieldHandlers() {
  Part& panel = filenameInput->getSource();
  Part& field = nameField();
  field.addEventListener(events::FOCUS_IN, [&panel, &field](Event&) {
    panel.look = 2;
    if (field.text.find(kPlaceholder) != std::string::npos) field.text.clear();
  });
  field.addEventListener(events::FOCUS_OUT, [&panel, &field](Event&) {
    panel.look = 1;
    if (field.text.empty()) field.text = kPlaceholder;
  });
  field.addEventListener(events::KEY_DOWN, [this](Event& event) {
    // Enter ends the editing, which closes the on-screen keyboard.
    if (event.keyCode == KEY_ENTER) context_.stage.setFocus(nullptr);
  });
}

void PreviewView::activate() {
  preview_.attach(*this);
  if (!setupDone) {
    attachHandlers();
    setupDone = true;
  }
  const auto& settings = context_.settings;
  changeFPSHandler(settings ? static_cast<int>(SettingsValues::number(settings->value("fps"))) : 0);
  Part& info = captureInfo->getSource();
  info.get("lineOne").text = "Captured Frames: " + std::to_string(frames().size());
  if (data().totalTime) {
    info.get("lineTwo").text = "Captured Time: " + *data().totalTime;
  } else if (data().filename) {
    info.get("lineTwo").text = "Sequence: " + *data().filename;
  }
  selectRenderMode(RenderMode::Video);
  showSource();
  updateCompleteHandler();
}

void PreviewView::showSource() {
  const std::string& method = captureMethod();
  if (method == "memory") {
    showMemoryFrames();
    return;
  }
  preview_.setupFilePreviewView(frames().files);
  if (method == "list") {
    disableSequenceChoice();
    nameField().text = data().filename.value_or(kPlaceholder);
  }
}

void PreviewView::showMemoryFrames() {
  camBitmap = &previewContainer->add("camBitmap", PartKind::BitmapView);
  camBitmap->touchable = false;
  if (frames().bitmaps.empty()) {
    feedback->text = Preview::kNoFramesText;
    return;
  }
  camBitmap->bitmap = frames().bitmaps.front();
  camBitmap->width = camBitmap->bitmap->width();
  camBitmap->height = camBitmap->bitmap->height();
}

void PreviewView::disableSequenceChoice() {
  Part& choice = renderModeSequence->getSource();
  renderModeSequence->alpha = kDisabledAlpha;
  renderModeSequence->touchable = false;
  renderModeSequence->childrenTouchable = false;
  choice.touchable = false;
  choice.look = 1;
}

void PreviewView::startFilePictures() {
  if (camImage) previewContainer->remove(*camImage);
  camImage = &previewContainer->add("camImage", PartKind::BitmapView);
  camImage->touchable = false;
  camImage->visible = false;
}

void PreviewView::showBitmap(const BitmapPtr& frame) {
  if (camBitmap) camBitmap->bitmap = frame;
}

void PreviewView::showFilePicture(const std::shared_ptr<Bitmap>& picture) {
  Part& control = *camImage;
  if (control.width <= 0 && picture->width() > 0) {
    const double ratio = previewContainer->width / picture->width();
    control.width = picture->width() * ratio;
    control.height = picture->height() * ratio;
    control.x = 0;
    control.y = 0;
    control.visible = true;
  }
  control.smoothing = true;
  control.bitmap = picture;
}

void PreviewView::deactivate() {
  preview_.stopPlayingHandler();
}

void PreviewView::layout(int width, int height) {
  widgets::fitChrome(root(), width, height, context_.stage);
  Part& content = root().get("content");
  const double scale = std::clamp(
      std::min(width / kContentWidth, (height - theme::kTitleBarHeight) / kContentHeight), 0.0,
      1.0);
  content.scaleX = scale;
  content.scaleY = scale;
  content.x = (width - kContentWidth * scale) / 2;
  fitNameFieldFont();
  updateCompleteHandler();
}

void PreviewView::fitNameFieldFont() {
  // The render writes its label into the name field: the font is one that shows the longest
  // label whole, in the metrics of the front end's font.
  widgets::fitFont(nameField(), context_.stage, kFieldFontSize, {kVideoLabel, kSequenceLabel});
}

void PreviewView::updateCompleteHandler() {
  for (Part* frame : {camBitmap, camImage}) {
    if (!frame || frame->width <= 0) continue;
    const double factor = previewContainer->width / frame->width;
    frame->width *= factor;
    frame->height *= factor;
  }
  if (camImage) {
    camImage->x = 0;
    camImage->y = 0;
  }
}

void PreviewView::changeFPSHandler(int framesPerSecond) {
  _fps = framesPerSecond;
  int selected = 3;
  for (int i = 0; i < 3; ++i) {
    if (kFrameRates[i] == framesPerSecond) selected = i;
  }
  PanelHost* rates[] = {firstFrameButton, secFrameButton, thirdFrameButton, forthFrameButton};
  for (int i = 0; i < 4; ++i) rates[i]->getSource().look = i == selected ? 2 : 1;
}

void PreviewView::showPlaying(bool playing) {
  Part& info = captureInfo->getSource();
  info.get("stopButton").setShown(playing);
  info.get("playButton").setShown(!playing);
}

void PreviewView::playButtonClickHandler() {
  showPlaying(true);
  if (captureMethod() == "memory") {
    preview_.playBitmapPreview();
  } else {
    preview_.playFilePreview();
  }
}

void PreviewView::stopButtonClickHandler() {
  preview_.stopPlayingHandler();
  showPlaying(false);
}

void PreviewView::loopClickHandler() {
  Part& toggle = loopButton->getSource();
  _loop = toggle.look == 1;
  toggle.look = _loop ? 2 : 1;
}

void PreviewView::selectRenderMode(RenderMode mode) {
  if (mode == RenderMode::Sequence && captureMethod() == "list") return;
  _renderMode = mode;
  renderModeSequence->getSource().look = mode == RenderMode::Sequence ? 2 : 1;
  renderModeVideo->getSource().look = mode == RenderMode::Video ? 2 : 1;
}

void PreviewView::startRenderingHandler() {
  Part& label = insideText();
  if (label.text == kCancelText) {
    render_.cancelRenderHandler();
    return;
  }
  const std::string name = nameField().text;
  if (name.empty() || name.find("Filename") != std::string::npos) {
    feedback->text = kInvalidNameText;
    return;
  }
  label.text = kCancelText;
  const RenderRequest request = renderRequest(name);
  const auto refusal = captureMethod() == "memory"
                           ? render_.renderBitmapLapse(request, starterListener())
                           : render_.renderFileLapse(request, starterListener());
  if (refusal) refused(*refusal);
}

RenderRequest PreviewView::renderRequest(const std::string& name) {
  RenderRequest request;
  request.mode = _renderMode;
  request.name = name;
  if (captureMethod() != "memory") request.frames = frames().files;
  // The rate chosen here while this screen shows; the saved one once it is left.
  request.frameRate = [view = weakRef(*this)]() -> std::optional<double> {
    if (!view || !view->shown()) return std::nullopt;
    return view->_fps;
  };
  return request;
}

RenderListener PreviewView::starterListener() {
  // The screen may be left or destroyed while its render runs: each report asks whether it
  // still shows; what needs no screen goes to the stage and the navigator.
  const auto view = weakRef(*this);
  const auto showing = [view] { return view && view->shown(); };
  Stage& stage = context_.stage;
  Navigator& nav = context_.nav;
  RenderListener listener;
  listener.started = [view, showing](const RenderStart& start) {
    if (showing()) view->showRenderStarted(start);
  };
  listener.progress = [view, showing](const RenderProgress& progress) {
    if (showing()) view->showRenderProgress(progress);
  };
  listener.ended = [view, showing, &nav](const RenderEnd& end) {
    if (showing()) {
      view->showRenderEnded(end);
    } else if (end.source != RenderSource::Memory && end.mode != RenderMode::Sequence) {
      ScreenData data;
      data.videoURL = end.written.string();
      nav.push("PlayerView", std::move(data));
    }
  };
  listener.failed = [view, showing, &stage](const RenderStart& start, const std::string& message) {
    const bool copy = start.mode == RenderMode::Sequence && start.source == RenderSource::Files;
    if (!showing()) {
      if (!copy) thrownMessage::raise(message, kRenderToastMs, stage);
    } else if (copy) {
      view->feedback->text = message;
    } else {
      view->feedback->text = message;
      view->showRenderIdle();
    }
  };
  listener.cancelled = [view, showing](const RenderStart& start, const std::string& message) {
    if (showing()) view->showRenderStopped(start, message);
  };
  return listener;
}

void PreviewView::refused(RenderRefusal refusal) {
  if (refusal == RenderRefusal::CopiedAlready) {
    preview_.stopPlayingHandler();
    context_.stage.setFocus(nullptr);
  }
  showMessage(Render::refusalText(refusal));
}

void PreviewView::showMessage(const std::string& message) {
  if (!shown()) {
    thrownMessage::raise(message, kRenderToastMs, context_.stage);
    return;
  }
  feedback->text = message;
  insideText().text = kRenderText;
}

bool PreviewView::shown() {
  return context_.nav.activeScreen() == this;
}

void PreviewView::showRenderStarted(const RenderStart& start) {
  preview_.stopPlayingHandler();
  context_.stage.setFocus(nullptr);
  if (start.mode == RenderMode::Sequence && start.source == RenderSource::Files) {
    // A copy of the capture folder: no frames to count.
    insideText().text = kRenderText;
    return;
  }
  filenameInput->getSource().look = 1;
  Part& bar = progressBar();
  bar.scaleX = 0;
  bar.visible = true;
  Part& field = nameField();
  field.text = start.mode == RenderMode::Sequence ? kSequenceLabel : kVideoLabel;
  field.touchable = false;
  feedback->text = "";
  renderingModal->visible = true;
}

void PreviewView::showRenderProgress(const RenderProgress& progress) {
  Part* frame = progress.source == RenderSource::Memory ? camBitmap : camImage;
  if (frame) frame->bitmap = progress.frame;
  feedback->text =
      "Frame " + std::to_string(progress.done) + " of " + std::to_string(progress.total);
  progressBar().scaleX = static_cast<double>(progress.done) / progress.total;
}

void PreviewView::showRenderEnded(const RenderEnd& end) {
  feedback->text = kCompleteText;
  // Where the result went, so the user can find it in the library.
  captureInfo->getSource().get("lineTwo").text = "Saved as " + end.written.filename().string();
  showRenderIdle();
}

void PreviewView::showRenderStopped(const RenderStart& start, const std::string& message) {
  if (start.source == RenderSource::Memory && camBitmap && !frames().bitmaps.empty()) {
    camBitmap->bitmap = frames().bitmaps.front();
  }
  feedback->text = message;
  showRenderIdle();
}

void PreviewView::showRenderIdle() {
  Part& field = nameField();
  field.text = kPlaceholder;
  field.touchable = true;
  progressBar().visible = false;
  insideText().text = kRenderText;
  renderingModal->visible = false;
}

void PreviewView::backButtonHandler() {
  if (captureMethod() == "list") {
    context_.nav.pop();
  } else {
    context_.nav.popToFirst();
  }
}

}  // namespace kadrel
