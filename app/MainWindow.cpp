#include "MainWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "KeyMap.h"

namespace kadrel {

namespace {

Point stagePoint(const QMouseEvent& event) {
  const QPointF position = event.position();
  return {position.x(), position.y()};
}

// With KADREL_FIRST_PAINT_MARKER=1, one line on stderr when the first frame is painted, for the
// start-up benchmark.
void markFirstPaint(const QtEventLoop& loop) {
  static const bool wanted = [] {
    const char* value = std::getenv("KADREL_FIRST_PAINT_MARKER");
    return value && std::string_view(value) == "1";
  }();
  static bool marked = false;
  if (!wanted || marked) return;
  marked = true;
  std::fprintf(stderr, "first paint %.1f ms after the loop started\n", loop.now());
}

}  // namespace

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
  painter_.paint(painter, stage_);
  markFirstPaint(loop_);
}

void MainWindow::resizeEvent(QResizeEvent*) {
  if (width() != stage_.width() || height() != stage_.height()) stage_.resize(width(), height());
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
