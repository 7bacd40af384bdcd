#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "format/Bitmap.h"
#include "media/LibraryRow.h"
#include "media/VideoList.h"
#include "platform/Lifetime.h"
#include "platform/Services.h"

namespace kadrel {

// A thumbnail as a row shows it: the picture at the size it is kept at, and the box it is drawn
// into, letterboxed within the row's thumbnail area. No bitmap when the file could not be read
// or decoded.
struct Thumbnail {
  std::filesystem::path path;
  BitmapPtr bitmap;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The library screen's file work, on the worker pool so that the loop never waits on a disk or
// a decoder while the list scrolls: the scan, the content of a row and its thumbnail, decoded and
// scaled, and the deletion of an entry. Each result is delivered on the loop, and dropped once this
// object is gone.
class LibraryWork {
 public:
  LibraryWork(Services& services, VideoList& library);

  // The entries of the media folder (VideoList::listVideos), with the settings in effect now.
  void scan(std::function<void(std::vector<FileEntry>)> done);
  // What the row of this entry shows (VideoList::classify).
  void classify(const FileEntry& entry, std::function<void(LibraryRow)> done);
  // The picture, fitted to a box of boxWidth x boxHeight and kept at twice that detail at most.
  void loadThumbnail(const std::filesystem::path& path, double boxWidth, double boxHeight,
                     std::function<void(Thumbnail)> done);
  // Deletes the entry (VideoList::removeEntry): a folder of thousands of frames takes a while.
  // The deletion goes on when this object is gone; only done is dropped.
  void remove(const FileEntry& entry, std::function<void(Status)> done);

 private:
  // Runs job on the pool and hands its result to done on the loop.
  template <class T>
  void inBackground(std::function<T()> job, std::function<void(T)> done);

  Services& services_;
  VideoList& library_;
  Lifetime lifetime_;
};

}  // namespace kadrel
