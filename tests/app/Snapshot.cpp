#include "Snapshot.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "FontBook.h"
#include "PartPainter.h"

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

std::filesystem::path Snapshot::write(Stage& stage, const std::string& name) {
  std::filesystem::create_directories(folder());
  const auto path = folder() / (name + ".png");
  paint(stage)
      .convertToFormat(QImage::Format_RGB32)
      .save(QString::fromStdString(path.string()), "PNG");
  return path;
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
