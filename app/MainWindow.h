#pragma once

#include <QRasterWindow>
#include <QTimer>

#include "ArtworkLibrary.h"
#include "PartPainter.h"
#include "QtEventLoop.h"
#include "StageChanges.h"
#include "StageFit.h"
#include "platform/Device.h"
#include "ui/Stage.h"

namespace kadrel {

// The application's window: shows the stage at its own size, scaled to fit the window (see
// StageFit), repaints only the area that changed (StageChanges), and hands pointer and key input
// to the stage and the device. The stage is looked at whenever the GUI thread has handled what
// woke it and is about to sleep, and painted at most once per display frame: whatever changed
// the parts (a loop task, input, a system notice), it shows, and a window that nothing changes
// never wakes. Touches
// reach it as the mouse events that Qt makes of unhandled touches.
class MainWindow : public QRasterWindow {
  Q_OBJECT

 public:
  MainWindow(QtEventLoop& loop, Stage& stage, ArtworkLibrary& artwork);
  ~MainWindow() override;

  // Device keys go to this device once it exists (it needs the window).
  void setDevice(Device* device) { device_ = device; }

  // Paints so far, and the window pixels they covered.
  std::uint64_t paints() const { return paints_; }
  double paintedPixels() const { return paintedPixels_; }
  // The paint figures over the loop's time so far, one line.
  std::string statsText() const;

  static constexpr double kWheelNotchPixels = 48;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool takesInput() const { return !loop_.halted(); }
  StageFit fit() const;
  Point stagePoint(QPointF windowPoint) const;
  // Before the GUI thread sleeps: asks for a paint of what changed, if anything did, at once or,
  // when it asked less than half a display frame ago, at the next frame.
  void lookForChanges();
  void requestPaint();
  // The window area whose stage parts look different since the last call.
  QRegion changedWindowArea();
  // The hand over a part that takes a tap, the arrow elsewhere.
  void updateCursor(Point point);

  QtEventLoop& loop_;
  Stage& stage_;
  PartPainter painter_;
  Device* device_ = nullptr;
  StageChanges changes_;
  std::uint64_t paints_ = 0;
  double paintedPixels_ = 0;
  double lastPaintMs_ = 0;
  QRegion unpainted_;
  double lastPaintRequestMs_ = -1e9;
  QTimer nextPaint_;
  Facing shownFacing_ = Facing::Upright;
};

}  // namespace kadrel
