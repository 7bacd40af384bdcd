#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "format/Result.h"
#include "format/Status.h"
#include "format/Xml.h"
#include "media/LibraryRow.h"
#include "platform/Files.h"
#include "platform/Services.h"

namespace kadrel {

// The media folder's rules: free names, companion files, descriptors, the library scan, the
// content of a library row and deletion. Every call is synchronous; the loop thread only, but for
// those marked "any thread", which touch nothing but the files.
class VideoList {
 public:
  static constexpr const char* kTempFolder = "tmp";
  static constexpr const char* kCaptureFolderPrefix = "tempCaptured_";
  static constexpr const char* kDefaultThumbnail = "defaultThumbnail";

  explicit VideoList(Services& context);

  // Videos (extension exactly "flv") and folders of the media folder except "tmp", newest
  // first; then, when the settings in effect say showTemp "yes", the folders inside "tmp",
  // newest first. Entries of the same time come in name order, so the rows keep their order
  // from one scan to the next. Partial files and folders of writes that never completed are
  // never listed. A fresh list at every call; empty when the media folder does not exist.
  std::vector<FileEntry> listVideos() const;
  // The same with or without the capture folders, whatever the settings say. Any thread.
  std::vector<FileEntry> listVideos(bool withCaptures) const;
  // Whether the settings in effect list the capture folders.
  bool showTemp() const;
  // Every entry of a sequence folder, in capture order (see sortByFrameOrder). Any thread.
  std::vector<std::filesystem::path> sequenceFrames(const std::filesystem::path& folder) const;
  // The row content of one entry. Any thread.
  LibraryRow classify(const FileEntry& entry) const;
  // Deletes a video with its thumbnail and descriptor, or a folder with everything in it. Any
  // thread.
  Status removeEntry(const FileEntry& entry);

  // NAME.flv when nothing of that name exists, else NAME_N.flv with the smallest free N.
  static std::filesystem::path freeVideoPath(const Files& files,
                                             const std::filesystem::path& mediaFolder,
                                             const std::string& name);
  // NAME when nothing of that name exists, else NAME_N with the smallest free N.
  static std::filesystem::path freeFolderPath(const Files& files,
                                              const std::filesystem::path& mediaFolder,
                                              const std::string& name);
  // tempCaptured_N with the smallest free N.
  static std::filesystem::path freeCaptureFolder(const Files& files,
                                                 const std::filesystem::path& tmpFolder);
  // The video's path cut before the first ".flv" of its file name, plus extension (".png",
  // ".xml"): trip.flv.old.flv goes with trip.png and trip.xml.
  static std::filesystem::path companionPath(const std::filesystem::path& video,
                                             const std::string& extension);

  // The full descriptor tree with every element empty.
  static XmlRecord descriptorTemplate();
  // The template with filename set to the video's file name (such as "a_1.flv").
  static XmlRecord descriptorFor(const std::string& videoFileName);
  // Writes a descriptor as UTF-8 text without declaration, replacing the file.
  static Status writeDescriptor(Files& files, const std::filesystem::path& path,
                                const XmlRecord& descriptor);
  // The parsed descriptor, or why there is none: missing, not a file, larger than
  // kMaxDescriptorBytes, or not XML.
  static Result<XmlRecord> readDescriptor(const Files& files, const std::filesystem::path& path);
  // A descriptor is a few hundred bytes; anything this large is not one.
  static constexpr std::uint64_t kMaxDescriptorBytes = 1 << 20;
  // Whether uploadinfo/url holds an address.
  static bool isUploaded(const std::optional<XmlRecord>& descriptor);

 private:
  LibraryRow videoRow(const FileEntry& entry) const;
  LibraryRow sequenceRow(const FileEntry& entry) const;
  LibraryRow unknownRow(const FileEntry& entry) const;
  std::filesystem::path tempFolder() const;

  Services& context_;
};

}  // namespace kadrel
