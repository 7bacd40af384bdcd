#pragma once

#include <string>
#include <vector>

namespace kadrel {

// What the option picker offers for one of its openers: a settings row, or the upload
// category.
struct SettingsOptionTable {
  struct Option {
    std::string label;  // shown
    std::string value;  // stored
  };

  static constexpr const char* kCategoryOpener = "YoutubeCategory";

  std::string opener;  // the itemData the picker is opened with
  std::string title;
  std::string header;
  std::vector<Option> options;
  std::string picture;  // artwork below the list; empty: none
  std::string element;  // the setting written; empty for the category
  // The camera choice: the devices found join the options, and an address can be typed.
  bool offersCameras = false;

  bool isCategory() const { return opener == kCategoryOpener; }

  // The table for an opener, or nothing when the opener is unknown.
  static const SettingsOptionTable* find(const std::string& opener);
};

}  // namespace kadrel
