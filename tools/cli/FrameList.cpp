#include "cli/FrameList.h"

#include <algorithm>
#include <cctype>

#include "platform/Files.h"

namespace kadrel::cli {

namespace {

bool isDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The digit run starting at i, without leading zeros; i moves past it.
std::string_view digitRun(std::string_view text, std::size_t& i) {
  const std::size_t start = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  std::string_view run = text.substr(start, i - start);
  while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
  return run;
}

bool isPng(const FileEntry& entry) {
  std::string extension = entry.extension;
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return !entry.isFolder && extension == "png";
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      const std::string_view x = digitRun(a, i);
      const std::string_view y = digitRun(b, j);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // equal by number, as in frame01 and frame1: keep a fixed order
}

std::vector<std::filesystem::path> collectFrames(const std::vector<std::string>& inputs,
                                                 Status& error) {
  Files files;
  std::vector<std::filesystem::path> frames;
  for (const std::string& input : inputs) {
    if (!files.exists(input)) {
      error = Status::failure("Cannot find the frame file or folder '" + input + "'.");
      return {};
    }
    if (!files.isFolder(input)) {
      frames.emplace_back(input);
      continue;
    }
    std::vector<FileEntry> entries = files.list(input);
    std::erase_if(entries, [](const FileEntry& entry) { return !isPng(entry); });
    std::sort(entries.begin(), entries.end(),
              [](const FileEntry& a, const FileEntry& b) { return naturalLess(a.name, b.name); });
    for (const auto& entry : entries) frames.push_back(entry.path);
  }
  if (frames.empty()) error = Status::failure("No PNG frames found in the given folders.");
  return frames;
}

}  // namespace kadrel::cli
