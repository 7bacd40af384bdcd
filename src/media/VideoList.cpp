#include "media/VideoList.h"

#include <algorithm>
#include <cstdio>

#include "format/Text.h"
#include "media/FrameOrder.h"

namespace kadrel {

namespace {

constexpr const char* kVideoExtension = "flv";

constexpr const char* kDescriptorTemplate =
    "<KadrelDescriptor>"
    "<filename/>"
    "<uploadinfo><method/><title/><description/><category/><tags/><url/></uploadinfo>"
    "<shareinfo><facebook/><twitter/><buzz/><tumblr/><email/><sms/></shareinfo>"
    "</KadrelDescriptor>";

// The name up to its first ".flv": the base shared by a video and its companions.
std::string baseName(const std::string& name) {
  return name.substr(0, name.find(".flv"));
}

// A name typed by the user or taken from a folder must stay one entry of the media folder.
std::string oneComponent(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  if (name == "." || name == "..") std::fill(name.begin(), name.end(), '_');
  return name;
}

// The first of stem+suffix, stem_1+suffix, stem_2+suffix ... that names nothing in folder.
fs::path firstFree(const Files& files, const fs::path& folder, const std::string& stem,
                   const std::string& suffix) {
  fs::path candidate = folder / (stem + suffix);
  for (int n = 1; files.exists(candidate); ++n) {
    candidate = folder / (stem + "_" + std::to_string(n) + suffix);
  }
  return candidate;
}

std::string megabytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f Mb", static_cast<double>(bytes) / 1024.0 / 1024.0);
  return text;
}

void newestFirst(std::vector<FileEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return naturalLess(a.name, b.name);
  });
}

std::string imageCount(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " Image" : " Images");
}

}  // namespace

VideoList::VideoList(Services& context) : context_(context) {}

fs::path VideoList::tempFolder() const {
  return context_.appDir / kTempFolder;
}

bool VideoList::showTemp() const {
  return context_.settings && context_.settings->value("showTemp") == "yes";
}

std::vector<FileEntry> VideoList::listVideos() const {
  return listVideos(showTemp());
}

std::vector<FileEntry> VideoList::listVideos(bool withCaptures) const {
  std::vector<FileEntry> entries;
  const Files& files = context_.files;
  if (!files.isFolder(context_.appDir)) return entries;
  for (auto& entry : files.list(context_.appDir)) {
    if (entry.name == kTempFolder || Files::isPartial(entry.name)) continue;
    if (entry.isFolder || entry.extension == kVideoExtension) entries.push_back(std::move(entry));
  }
  newestFirst(entries);
  if (withCaptures && files.isFolder(tempFolder())) {
    std::vector<FileEntry> captures;
    for (auto& entry : files.list(tempFolder())) {
      if (entry.isFolder && !Files::isPartial(entry.name)) captures.push_back(std::move(entry));
    }
    newestFirst(captures);
    entries.insert(entries.end(), captures.begin(), captures.end());
  }
  return entries;
}

std::vector<fs::path> VideoList::sequenceFrames(const fs::path& folder) const {
  auto entries = context_.files.list(folder);
  sortByFrameOrder(entries);
  std::vector<fs::path> frames;
  frames.reserve(entries.size());
  for (const auto& entry : entries) frames.push_back(entry.path);
  return frames;
}

LibraryRow VideoList::classify(const FileEntry& entry) const {
  if (entry.extension == kVideoExtension) return videoRow(entry);
  // Asked afresh: the entry may have gone since the scan.
  if (context_.files.isFolder(entry.path)) return sequenceRow(entry);
  return unknownRow(entry);
}

LibraryRow VideoList::videoRow(const FileEntry& entry) const {
  LibraryRow row = unknownRow(entry);
  row.title = upperCased(baseName(entry.name));
  row.rowMode = LibraryRow::Mode::Video;
  row.kind = "Rendered FLV";
  row.sizeLine = megabytes(entry.sizeBytes);
  const auto descriptorPath = companionPath(entry.path, ".xml");
  if (context_.files.exists(descriptorPath)) {
    auto descriptor = readDescriptor(context_.files, descriptorPath);
    if (descriptor) {
      row.descriptor = std::move(*descriptor);
    } else {
      row.problem = descriptor.error();
    }
  }
  row.uploaded = isUploaded(row.descriptor);
  return row;
}

LibraryRow VideoList::sequenceRow(const FileEntry& entry) const {
  const auto contents = sequenceFrames(entry.path);
  LibraryRow row;
  row.title = upperCased(entry.name);
  const bool capture = entry.name.find(kCaptureFolderPrefix) != std::string::npos;
  row.titleTone = capture ? LibraryRow::Tone::Capture : LibraryRow::Tone::Sequence;
  const bool insideTemp =
      entry.path.parent_path().lexically_normal() == tempFolder().lexically_normal();
  row.kind = insideTemp ? "Sequence of Images ( Temp )" : "Sequence of Images";
  row.sizeLine = imageCount(contents.size());
  if (contents.empty()) {
    row.thumbnailArtwork = kDefaultThumbnail;
  } else {
    row.thumbnailPath = contents.front();
  }
  return row;
}

LibraryRow VideoList::unknownRow(const FileEntry& entry) const {
  LibraryRow row;
  row.title = upperCased(entry.name);
  row.kind = "Unknown file type";
  const auto thumbnail = companionPath(entry.path, ".png");
  if (context_.files.exists(thumbnail)) {
    row.thumbnailPath = thumbnail;
  } else {
    row.thumbnailArtwork = kDefaultThumbnail;
  }
  return row;
}

Status VideoList::removeEntry(const FileEntry& entry) {
  Files& files = context_.files;
  if (entry.extension != kVideoExtension) return files.remove(entry.path);
  if (auto status = files.remove(entry.path); !status) return status;
  for (const char* extension : {".png", ".xml", ".mp4"}) {
    const auto companion = companionPath(entry.path, extension);
    if (!files.exists(companion)) continue;
    if (auto status = files.remove(companion); !status) return status;
  }
  return {};
}

fs::path VideoList::freeVideoPath(const Files& files, const fs::path& mediaFolder,
                                  const std::string& name) {
  return firstFree(files, mediaFolder, oneComponent(name), ".flv");
}

fs::path VideoList::freeFolderPath(const Files& files, const fs::path& mediaFolder,
                                   const std::string& name) {
  return firstFree(files, mediaFolder, oneComponent(name), "");
}

fs::path VideoList::freeCaptureFolder(const Files& files, const fs::path& tmpFolder) {
  fs::path candidate;
  for (int n = 1;; ++n) {
    candidate = tmpFolder / (kCaptureFolderPrefix + std::to_string(n));
    if (!files.exists(candidate)) return candidate;
  }
}

fs::path VideoList::companionPath(const fs::path& video, const std::string& extension) {
  // Cut within the file name only, so that a ".flv" in a parent folder's name cannot lead
  // the companions (and their deletion) out of the video's folder.
  return video.parent_path() / (baseName(video.filename().string()) + extension);
}

XmlRecord VideoList::descriptorTemplate() {
  return *XmlRecord::parse(kDescriptorTemplate);
}

XmlRecord VideoList::descriptorFor(const std::string& videoFileName) {
  XmlRecord descriptor = descriptorTemplate();
  descriptor.setValue("filename", videoFileName);
  return descriptor;
}

Status VideoList::writeDescriptor(Files& files, const fs::path& path, const XmlRecord& descriptor) {
  return files.write(path, descriptor.toString());
}

Result<XmlRecord> VideoList::readDescriptor(const Files& files, const fs::path& path) {
  auto text = files.read(path, kMaxDescriptorBytes);
  if (!text) return text.status();
  auto record = XmlRecord::parse(*text);
  if (!record) return Status::failure(path.string() + " is not a descriptor (not XML)");
  return std::move(*record);
}

bool VideoList::isUploaded(const std::optional<XmlRecord>& descriptor) {
  return descriptor && !descriptor->value("uploadinfo/url").empty();
}

}  // namespace kadrel
