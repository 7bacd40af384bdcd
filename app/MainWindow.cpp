#include "MainWindow.h"

#include <QMouseEvent>
#include <QPainter>

#include "KeyMap.h"
#include "StageFit.h"

namespace kadrel {

Point MainWindow::stagePoint(const QMouseEvent& event) const {
  return StageFit(QSizeF(stage_.width(), stage_.height()), size()).toStage(event.position());
}

MainWindow::MainWindow(QtEventLoop& loop, Stage& stage, ArtworkLibrary& artwork)
    : loop_(loop), stage_(stage), painter_(artwork) {
  setTitle("Kadrel");
  resize(stage.width(), stage.height());
  frames_ = loop_.onFrame([this] { update(); });
}

MainWindow::~MainWindow() {
  loop_.cancel(frames_);
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter_.paintFitted(painter, stage_, size());
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !takesInput()) return;
  stage_.pointerDown(stagePoint(*event));
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (takesInput()) stage_.pointerMove(stagePoint(*event));
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !takesInput()) return;
  stage_.pointerUp(stagePoint(*event));
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!takesInput()) return;
  const KeyAction action = keyActionFor(event->key(), event->modifiers(), event->text());
  switch (action.kind) {
    case KeyAction::Kind::Device:
      // Holding a key repeats it; one hold is one Back, Menu, Home or Search.
      if (event->isAutoRepeat()) return;
      if (device_ && device_->onKey) {
        // The core may suppress the system's action; a desktop has none to suppress.
        KeyPress press{action.deviceKey};
        device_->onKey(press);
      }
      return;
    case KeyAction::Kind::Code:
      stage_.keyDown(action.keyCode);
      return;
    case KeyAction::Kind::Text:
      stage_.typeText(action.text);
      return;
    case KeyAction::Kind::None:
      QRasterWindow::keyPressEvent(event);
      return;
  }
}

}  // namespace kadrel
