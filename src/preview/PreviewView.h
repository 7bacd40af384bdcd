#pragma once

#include <memory>
#include <string>

#include "preview/PreviewScreen.h"
#include "preview/Render.h"
#include "ui/AppContext.h"
#include "ui/PanelHost.h"
#include "ui/Screen.h"

namespace kadrel {

class Preview;

// The screen between capturing and rendering: plays the frames, takes the frame rate, the loop
// flag, the render mode and a file name, and starts and cancels a render, showing what the
// render reports while it is the active screen. A render it started that ends while it is not
// shown tells its failure in a toast, and a video rendered from files opens in the player. Sources:
// "memory" and "disk" from a capture, "list" from the library.
class PreviewView : public Screen, public PreviewScreen {
 public:
  PreviewView(AppContext& context, Preview& preview, Render& render, const ScreenData& data);
  ~PreviewView() override;

  static constexpr const char* kPlaceholder = "Filename ...";
  static constexpr const char* kRenderText = "Render";
  static constexpr const char* kCancelText = "Cancel";
  static constexpr const char* kInvalidNameText = "Please type a valid filename";
  static constexpr double kDisabledAlpha = 0.65;
  static constexpr const char* kCompleteText = "Rendering complete";
  static constexpr const char* kVideoLabel = "Rendering as FLV ... ";
  static constexpr const char* kSequenceLabel = "Rendering as PNG Sequence ... ";
  // How long a render's message stays up as a toast.
  static constexpr double kRenderToastMs = 3000;

  // viewActivateHandler: reads the settings and prepares the frames for the source.
  void activate() override;
  void deactivate() override;
  void layout(int width, int height) override;

  void changeFPSHandler(int framesPerSecond);
  // Fits the shown frame to the width of the preview area.
  void updateCompleteHandler();
  void playButtonClickHandler();
  void stopButtonClickHandler();
  void loopClickHandler();
  // Video or Sequence; a sequence folder of the library renders as a video only.
  void selectRenderMode(RenderMode mode);
  void startRenderingHandler();
  void backButtonHandler();

  // What playback works on and shows.
  const FrameList& frames() const override { return data().imagesArray; }
  int framesPerSecond() const override { return _fps; }
  bool loops() const override { return _loop; }
  bool showsBitmaps() const override { return camBitmap != nullptr; }
  void showBitmap(const BitmapPtr& frame) override;
  // Makes a new, still empty image control for file frames and keeps it as camImage.
  void startFilePictures() override;
  bool showsFiles() const override { return camImage != nullptr; }
  // Gives a decoded file to the image control, sizing the control to the area's width the
  // first time.
  void showFilePicture(const std::shared_ptr<Bitmap>& picture) override;
  void showPlaying(bool playing) override;
  void showFeedback(const std::string& text) override { feedback->text = text; }
  const std::string& captureMethod() const { return data().captureMethod; }
  Part& nameField() { return filenameInput->getSource().get("filenameInput"); }
  Part& progressBar() { return filenameInput->getSource().get("renderProgressClip"); }
  Part& insideText() { return renderButtonClip->getSource().get("insideText"); }
  // True while this is the active screen.
  bool shown();
  // Expires when the screen is destroyed.
  Lifetime::Watch lifetime() const override { return lifetime_.watch(); }

  int _fps = 0;
  bool _loop = false;
  RenderMode _renderMode = RenderMode::Video;
  Part* camBitmap = nullptr;
  Part* camImage = nullptr;
  Part* previewContainer = nullptr;
  Part* feedback = nullptr;
  bool setupDone = false;

  PanelHost* captureInfo = nullptr;
  PanelHost* firstFrameButton = nullptr;
  PanelHost* secFrameButton = nullptr;
  PanelHost* thirdFrameButton = nullptr;
  PanelHost* forthFrameButton = nullptr;
  PanelHost* loopButton = nullptr;
  PanelHost* renderModeSequence = nullptr;
  PanelHost* renderModeVideo = nullptr;
  PanelHost* filenameInput = nullptr;
  PanelHost* renderButtonClip = nullptr;
  Part* renderingModal = nullptr;

 private:
  void build();
  void buildCaptureInfo();
  void buildFrameRateButtons();
  void buildChoices();
  void buildNameField();
  void buildRenderButton();
  PanelHost& addHost(const std::string& field, std::unique_ptr<Part> panel);
  void attachHandlers();
  void attachNameFieldHandlers();
  void showSource();
  void showMemoryFrames();
  void disableSequenceChoice();
  void fitNameFieldFont();
  RenderRequest renderRequest(const std::string& name);
  RenderListener starterListener();
  void refused(RenderRefusal refusal);
  void showMessage(const std::string& message);
  void showRenderStarted(const RenderStart& start);
  void showRenderProgress(const RenderProgress& progress);
  void showRenderEnded(const RenderEnd& end);
  void showRenderStopped(const RenderStart& start, const std::string& message);
  void showRenderIdle();

  AppContext& context_;
  Preview& preview_;
  Render& render_;
  // The render button read "Cancel" when it was pressed.
  bool pressedAsCancel_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel
