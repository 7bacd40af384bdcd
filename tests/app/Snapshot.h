#pragma once

#include <QImage>
#include <filesystem>
#include <string>

#include "ArtworkLibrary.h"
#include "platform/TestPatternCamera.h"
#include "shell/KadrelApp.h"
#include "support/TestApp.h"
#include "ui/ScreenData.h"

namespace kadrel {

// The application's object graph as the window builds it, on the virtual loop: the test
// picture camera, fakes for the device and links, temporary private and shared storage, and
// the painter's text measure.
struct SnapshotApp : TestContext {
  explicit SnapshotApp(int width = 480, int height = 800);

  // Launches and moves time past the splash, onto the home screen.
  void startToHome();
  // Pictures of the test camera, one every 7 seconds of the virtual clock.
  FrameList patternFrames(int count);
  // Opens the preview of a memory capture of three test pictures.
  void openPreview();

  TestPatternCamera patternCamera;
  KadrelApp app;
};

void expectPicture(const std::filesystem::path& path, const Stage& stage);

// Pictures of the stage as the window paints it, written to build/snapshots in the source tree
// for reviewers.
class Snapshot {
 public:
  static std::filesystem::path folder();
  static QImage paint(Stage& stage);
  // The stage as a window of that size shows it: fitted, with the background around it.
  static QImage paintWindow(Stage& stage, QSize window);
  static std::filesystem::path save(const QImage& image, const std::string& name);
  // Paints the stage into folder()/name.png; returns the file's path.
  static std::filesystem::path write(Stage& stage, const std::string& name);
  // Paints the stage into folder()/name.png and checks that the file shows something.
  static void writeAndCheck(Stage& stage, const std::string& name);
  // Spread of the grey levels of a picture: near zero for a blank one.
  static double greyDeviation(const QImage& image);

 private:
  static ArtworkLibrary& artwork();
};

}  // namespace kadrel
