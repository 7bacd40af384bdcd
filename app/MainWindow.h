#pragma once

#include <QRasterWindow>

#include "ArtworkLibrary.h"
#include "PartPainter.h"
#include "QtEventLoop.h"
#include "platform/Device.h"
#include "ui/Stage.h"

namespace kadrel {

// The application's window: shows the stage at its own size, scaled to fit the window (see
// StageFit), repaints it at every display frame and hands pointer and key input to the stage
// and the device. Touches reach it as the mouse events that Qt makes
// of unhandled touches.
class MainWindow : public QRasterWindow {
  Q_OBJECT

 public:
  MainWindow(QtEventLoop& loop, Stage& stage, ArtworkLibrary& artwork);
  ~MainWindow() override;

  // Device keys go to this device once it exists (it needs the window).
  void setDevice(Device* device) { device_ = device; }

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
  Point stagePoint(QPointF windowPoint) const;
  // The hand over a part that takes a tap, the arrow elsewhere.
  void updateCursor(Point point);

  QtEventLoop& loop_;
  Stage& stage_;
  PartPainter painter_;
  Device* device_ = nullptr;
  TaskId frames_;
};

}  // namespace kadrel
