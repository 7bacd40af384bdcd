#include "ArtworkLibrary.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace kadrel {

namespace {

// Names come from code, but a name is never allowed to leave the assets folder.
bool plainName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

std::size_t bytesOf(QSize size) {
  return static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
}

}  // namespace

ArtworkLibrary::ArtworkLibrary(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path ArtworkLibrary::defaultFolder() {
  if (const char* folder = std::getenv("KADREL_ASSETS_DIR"); folder && *folder) return folder;
  const std::filesystem::path programFolder = QCoreApplication::applicationDirPath().toStdString();
  return (programFolder / KADREL_ASSETS_DIR_FROM_BIN).lexically_normal();
}

QSvgRenderer* ArtworkLibrary::renderer(const std::string& name) {
  const auto known = renderers_.find(name);
  if (known != renderers_.end()) return known->second.get();
  std::unique_ptr<QSvgRenderer> renderer;
  if (plainName(name)) {
    const auto path = folder_ / (name + ".svg");
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
      renderer = std::make_unique<QSvgRenderer>(QString::fromStdString(path.string()));
      if (!renderer->isValid()) renderer.reset();
    }
  }
  return renderers_.emplace(name, std::move(renderer)).first->second.get();
}

const QImage* ArtworkLibrary::raster(const std::string& name, QSize size) {
  if (size.isEmpty()) return nullptr;
  const RasterKey key{name, size.width(), size.height()};
  if (const auto known = rasters_.find(key); known != rasters_.end()) return &known->second;
  QSvgRenderer* svg = renderer(name);
  if (!svg) return nullptr;
  evictFor(bytesOf(size));
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg->render(&painter, QRectF(0, 0, size.width(), size.height()));
  painter.end();
  rasterBytes_ += bytesOf(size);
  rasterOrder_.push_back(key);
  return &rasters_.emplace(key, std::move(image)).first->second;
}

void ArtworkLibrary::evictFor(std::size_t bytes) {
  while (!rasterOrder_.empty() && rasterBytes_ + bytes > kRasterBudgetBytes) {
    const auto oldest = rasters_.find(rasterOrder_.front());
    rasterBytes_ -= bytesOf(oldest->second.size());
    rasters_.erase(oldest);
    rasterOrder_.pop_front();
  }
}

}  // namespace kadrel
