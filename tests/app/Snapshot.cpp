#include "Snapshot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "FontBook.h"
#include "PartPainter.h"
#include "shell/Main.h"

namespace kadrel {

// Reads back a written snapshot and checks that it shows something.
void expectPicture(const std::filesystem::path& path, const Stage& stage) {
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const QImage image(QString::fromStdString(path.string()));
  ASSERT_FALSE(image.isNull()) << path << " is not a readable PNG";
  EXPECT_EQ(image.width(), stage.width());
  EXPECT_EQ(image.height(), stage.height());
  EXPECT_GT(Snapshot::greyDeviation(image), 8) << path << " looks blank";
}

SnapshotApp::SnapshotApp(int width, int height)
    : TestContext(width, height, &patternCamera), patternCamera(loop), app(context) {
  stage.setTextMeasure(FontBook::measurer());
}

void SnapshotApp::startToHome() {
  app.launch();
  loop.advance(KadrelApp::kSplashMinimumMs + 100);
}

FrameList SnapshotApp::patternFrames(int count) {
  FrameList frames;
  for (int i = 0; i < count; ++i) {
    loop.advance(7000);
    frames.bitmaps.push_back(std::make_shared<Bitmap>(*patternCamera.grab(720, 480)));
  }
  return frames;
}

void SnapshotApp::openPreview() {
  ScreenData data;
  data.imagesArray = patternFrames(3);
  data.captureMethod = "memory";
  data.totalTime = "00:21";
  app.main()->captureClass->captureArray = data.imagesArray;
  nav.push("PreviewView", data);
}

std::filesystem::path Snapshot::folder() {
  return std::filesystem::path(KADREL_SOURCE_DIR) / "build" / "snapshots";
}

QImage Snapshot::paint(Stage& stage) {
  QImage image(stage.width(), stage.height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PartPainter(artwork()).paint(painter, stage);
  painter.end();
  return image;
}

QImage Snapshot::paintWindow(Stage& stage, QSize window) {
  QImage image(window, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  PartPainter(artwork()).paintFitted(painter, stage, window);
  painter.end();
  return image;
}

std::filesystem::path Snapshot::save(const QImage& image, const std::string& name) {
  std::filesystem::create_directories(folder());
  const auto path = folder() / (name + ".png");
  image.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path.string()), "PNG");
  return path;
}

std::filesystem::path Snapshot::write(Stage& stage, const std::string& name) {
  return save(paint(stage), name);
}

void Snapshot::writeAndCheck(Stage& stage, const std::string& name) {
  expectPicture(write(stage, name), stage);
}

double Snapshot::greyDeviation(const QImage& image) {
  double sum = 0;
  double squares = 0;
  const double count = static_cast<double>(image.width()) * image.height();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const double grey = qGray(image.pixel(x, y));
      sum += grey;
      squares += grey * grey;
    }
  }
  const double mean = sum / count;
  return std::sqrt(std::max(0.0, squares / count - mean * mean));
}

ArtworkLibrary& Snapshot::artwork() {
  static ArtworkLibrary library;
  return library;
}

}  // namespace kadrel
