#include "cli/FrameList.h"

#include <algorithm>
#include <cctype>

#include "media/FrameOrder.h"
#include "platform/Files.h"
#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

bool isPng(const FileEntry& entry) {
  std::string extension = entry.extension;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return !entry.isFolder && extension == "png";
}

}  // namespace

std::vector<std::filesystem::path> collectFrames(const std::vector<std::string>& inputs,
                                                 Status& error) {
  Files files;
  std::vector<std::filesystem::path> frames;
  for (const std::string& input : inputs) {
    if (!files.exists(input)) {
      error = Status::failure(fillIn(tr("Cannot find the frame file or folder '{1}'."), {input}));
      return {};
    }
    if (!files.isFolder(input)) {
      frames.emplace_back(input);
      continue;
    }
    std::vector<FileEntry> entries = files.list(input);
    std::erase_if(entries, [](const FileEntry& entry) { return !isPng(entry); });
    sortByFrameOrder(entries);
    for (const auto& entry : entries) frames.push_back(entry.path);
  }
  if (frames.empty()) error = Status::failure(tr("No PNG frames found in the given folders."));
  return frames;
}

}  // namespace kadrel::cli
