#pragma once

#include <QImage>
#include <QSize>
#include <QSvgRenderer>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace kadrel {

// The SVG artwork of assets/, by name without folder and extension. Each file is parsed once;
// rasterised copies are kept per pixel size, so a still screen costs a blit per frame, within a
// memory budget that drops the oldest copies first.
class ArtworkLibrary {
 public:
  explicit ArtworkLibrary(std::filesystem::path folder = defaultFolder());

  // $KADREL_ASSETS_DIR, else the data folder of the installed layout relative to the running
  // program's folder (share/kadrel beside bin/), which the build tree repeats. Needs the
  // QCoreApplication.
  static std::filesystem::path defaultFolder();

  // The parsed artwork, or nothing when the file is missing or not valid SVG.
  QSvgRenderer* renderer(const std::string& name);
  // The artwork drawn at that pixel size, or nothing when it is missing.
  const QImage* raster(const std::string& name, QSize size);

  static constexpr std::size_t kRasterBudgetBytes = 96u << 20;

 private:
  struct RasterKey {
    std::string name;
    int width;
    int height;
    auto operator<=>(const RasterKey&) const = default;
  };

  void evictFor(std::size_t bytes);

  std::filesystem::path folder_;
  std::map<std::string, std::unique_ptr<QSvgRenderer>> renderers_;
  std::map<RasterKey, QImage> rasters_;
  std::deque<RasterKey> rasterOrder_;
  std::size_t rasterBytes_ = 0;
};

}  // namespace kadrel
