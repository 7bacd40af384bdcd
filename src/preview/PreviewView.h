#pragma once

#include <memory>
#include <string>

#include "ui/AppContext.h"
#include "ui/PanelHost.h"
#include "ui/Screen.h"

namespace kadrel {

class Preview;
class Render;

// The screen between capturing and rendering: plays the frames, takes the frame rate, the loop
// flag, the render mode and a file name, and starts and cancels a render whose progress the
// render engine writes into it. Sources: "memory" and "disk" from a capture, "list" from the
// library.
class PreviewView : public Screen {
 public:
  PreviewView(AppContext& context, Preview& preview, Render& render, const ScreenData& data);
  ~PreviewView() override;

  static constexpr const char* kPlaceholder = "Filename ...";
  static constexpr const char* kRenderText = "Render";
  static constexpr const char* kCancelText = "Cancel";
  static constexpr const char* kInvalidNameText = "Please type a valid filename";
  static constexpr double kDisabledAlpha = 0.65;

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
  void selectRenderMode(const std::string& mode);
  void startRenderingHandler();
  void backButtonHandler();

  // What Preview and Render write into.
  const FrameList& frames() const { return data().imagesArray; }
  const std::string& captureMethod() const { return data().captureMethod; }
  // Makes a new, still empty image control for file frames and keeps it as camImage.
  Part& makeImageControl();
  // Shows the stop button (playing) or the play button (stopped).
  void showPlaying(bool playing);
  Part& nameField() { return filenameInput->getSource().get("filenameInput"); }
  Part& progressBar() { return filenameInput->getSource().get("renderProgressClip"); }
  Part& insideText() { return renderButtonClip->getSource().get("insideText"); }
  // Expires when the screen is destroyed.
  Lifetime::Watch lifetime() const { return lifetime_.watch(); }

  int _fps = 0;
  bool _loop = false;
  std::string _renderMode = "video";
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

  AppContext& context_;
  Preview& preview_;
  Render& render_;
  // The render button read "Cancel" when it was pressed.
  bool pressedAsCancel_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel
