#include "library/LibraryWork.h"

#include <algorithm>

#include "format/Png.h"
#include "platform/WorkerPool.h"

namespace kadrel {

namespace {

// Thumbnails are kept at twice the size they are shown at: enough for a smooth picture on a
// scaled window, and a few hundred kilobytes per row whatever the video's size.
constexpr double kThumbnailDetail = 2;

Thumbnail withoutPicture(const std::filesystem::path& path) {
  Thumbnail thumbnail;
  thumbnail.path = path;
  return thumbnail;
}

// Letterboxed: the whole picture, its aspect ratio kept, centred in the box.
Thumbnail fit(const std::filesystem::path& path, Bitmap picture, double boxWidth,
              double boxHeight) {
  const double scale = std::min(boxWidth / picture.width(), boxHeight / picture.height());
  Thumbnail thumbnail = withoutPicture(path);
  thumbnail.width = picture.width() * scale;
  thumbnail.height = picture.height() * scale;
  thumbnail.x = (boxWidth - thumbnail.width) / 2;
  thumbnail.y = (boxHeight - thumbnail.height) / 2;
  const int keptWidth =
      std::min(picture.width(), static_cast<int>(thumbnail.width * kThumbnailDetail));
  const int keptHeight =
      std::min(picture.height(), static_cast<int>(thumbnail.height * kThumbnailDetail));
  thumbnail.bitmap = keptWidth < picture.width()
                         ? std::make_shared<Bitmap>(picture.scaled(keptWidth, keptHeight))
                         : std::make_shared<Bitmap>(std::move(picture));
  return thumbnail;
}

}  // namespace

LibraryWork::LibraryWork(Services& services, VideoList& library)
    : services_(services), library_(library) {}

template <class T>
void LibraryWork::inBackground(std::function<T()> job, std::function<void(T)> done) {
  auto work = std::make_shared<BackgroundWork>(services_.loop);
  services_.workers->run([job = std::move(job), work,
                          done = lifetime_.guard(std::move(done))]() mutable {
    work->finish([result = job(), done = std::move(done)]() mutable { done(std::move(result)); });
  });
}

void LibraryWork::scan(std::function<void(std::vector<FileEntry>)> done) {
  const bool withCaptures = library_.showTemp();
  inBackground<std::vector<FileEntry>>(
      [&library = library_, withCaptures] { return library.listVideos(withCaptures); },
      std::move(done));
}

void LibraryWork::classify(const FileEntry& entry, std::function<void(LibraryRow)> done) {
  inBackground<LibraryRow>([&library = library_, entry] { return library.classify(entry); },
                           std::move(done));
}

void LibraryWork::loadThumbnail(const std::filesystem::path& path, double boxWidth,
                                double boxHeight, std::function<void(Thumbnail)> done) {
  inBackground<Thumbnail>(
      [&files = services_.files, path, boxWidth, boxHeight] {
        const Result<std::string> bytes = files.read(path);
        if (!bytes) return withoutPicture(path);
        Result<Bitmap> picture = png::decode(*bytes);
        if (!picture || picture->empty()) return withoutPicture(path);
        return fit(path, std::move(picture).value(), boxWidth, boxHeight);
      },
      std::move(done));
}

void LibraryWork::remove(const FileEntry& entry, std::function<void(Status)> done) {
  inBackground<Status>([&library = library_, entry] { return library.removeEntry(entry); },
                       std::move(done));
}

}  // namespace kadrel
