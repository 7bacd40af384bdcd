#include "MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <sstream>
#include <string_view>

#include "KeyMap.h"
#include "StageFit.h"

namespace kadrel {

namespace {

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
  nextPaint_.setSingleShot(true);
  nextPaint_.setTimerType(Qt::PreciseTimer);
  connect(&nextPaint_, &QTimer::timeout, this, [this] { requestPaint(); });
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
          [this] { lookForChanges(); });
}

MainWindow::~MainWindow() = default;

StageFit MainWindow::fit() const {
  return StageFit(QSizeF(stage_.width(), stage_.height()), size(), stage_.facing());
}

void MainWindow::lookForChanges() {
  if (loop_.halted()) return;
  unpainted_ += changedWindowArea();
  if (unpainted_.isEmpty() || nextPaint_.isActive()) return;
  const double periodMs = 1000 / loop_.frameRate();
  const double sinceMs = loop_.now() - lastPaintRequestMs_;
  // Half a frame of slack: the ticks of an animation come a frame apart, give or take.
  if (sinceMs < periodMs / 2) {
    nextPaint_.start(static_cast<int>(std::ceil(periodMs - sinceMs)));
    return;
  }
  requestPaint();
}

void MainWindow::requestPaint() {
  lastPaintRequestMs_ = loop_.now();
  update(unpainted_);
  unpainted_ = QRegion();
}

QRegion MainWindow::changedWindowArea() {
  if (stage_.facing() != shownFacing_) {
    // The stage turned: the whole window shows it anew.
    shownFacing_ = stage_.facing();
    changes_.since(stage_);
    return QRegion(QRect(QPoint(0, 0), size()));
  }
  const QRegion changed = changes_.since(stage_);
  const QTransform toWindow = fit().toWindow();
  QRegion area;
  // One pixel more for the rounding of the scale.
  for (const QRect& rect : changed) {
    area += toWindow.mapRect(QRectF(rect)).toAlignedRect().adjusted(-1, -1, 1, 1);
  }
  return area;
}

std::string MainWindow::statsText() const {
  const double seconds = loop_.now() / 1000;
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << "kadrel: paints " << paints_ << " in " << seconds
       << " s (" << (seconds > 0 ? paints_ / seconds : 0) << " a second), the last at "
       << lastPaintMs_ / 1000 << " s, window pixels painted " << std::setprecision(0)
       << paintedPixels_ << ", shadowed layers drawn " << painter_.layersRendered()
       << ", loop runs " << loop_.runs() << " (" << std::setprecision(2)
       << (seconds > 0 ? loop_.runs() / seconds : 0) << " a second)\n";
  return text.str();
}

void MainWindow::paintEvent(QPaintEvent* event) {
  ++paints_;
  lastPaintMs_ = loop_.now();
  for (const QRect& rect : event->region()) paintedPixels_ += double(rect.width()) * rect.height();
  QPainter painter(this);
  painter.setClipRegion(event->region());
  painter.setRenderHint(QPainter::Antialiasing);
  painter_.paintFitted(painter, stage_, size());
  markFirstPaint(loop_);
}

Point MainWindow::stagePoint(QPointF windowPoint) const {
  return fit().toStage(windowPoint);
}

void MainWindow::updateCursor(Point point) {
  bool hand = false;
  for (const Part* part = stage_.hitTest(point); part && !hand; part = part->parent()) {
    hand = part->handCursor;
  }
  const Qt::CursorShape shape = hand ? Qt::PointingHandCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !takesInput()) return;
  stage_.pointerDown(stagePoint(event->position()));
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!takesInput()) return;
  const Point point = stagePoint(event->position());
  stage_.pointerMove(point);
  updateCursor(point);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !takesInput()) return;
  const Point point = stagePoint(event->position());
  stage_.pointerUp(point);
  // The tap may have opened another screen under the pointer.
  updateCursor(point);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  if (!takesInput()) return;
  // Touchpads tell pixels; a wheel tells eighths of a degree, 120 to a notch.
  const QPoint pixels = event->pixelDelta();
  const double windowDistance =
      pixels.isNull() ? -event->angleDelta().y() / 120.0 * kWheelNotchPixels : -pixels.y();
  const StageFit placed = fit();
  stage_.wheel(placed.toStage(event->position()), windowDistance / placed.scale());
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
      stage_.keyDown(action.keyCode, event->isAutoRepeat() ? KeyRepeat::Held : KeyRepeat::First);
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
