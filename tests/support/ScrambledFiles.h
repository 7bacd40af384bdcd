#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "platform/Files.h"

namespace kadrel {

// Files that list every folder in a scrambled order, never in name order when there are two
// entries or more: a file system that keeps its entries by hash lists capturedFrame8 before
// capturedFrame2. The same folder lists the same way every time.
class ScrambledFiles : public Files {
 public:
  std::vector<FileEntry> list(const fs::path& folder) const override {
    auto entries = Files::list(folder);
    const auto byName = [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; };
    std::sort(entries.begin(), entries.end(), byName);
    std::shuffle(entries.begin(), entries.end(), std::mt19937(7));
    if (std::is_sorted(entries.begin(), entries.end(), byName)) {
      std::rotate(entries.begin(), entries.begin() + (entries.empty() ? 0 : 1), entries.end());
    }
    return entries;
  }
};

}  // namespace kadrel
