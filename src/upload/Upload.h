#pragma once

#include <string>
#include <vector>

#include "ui/AppContext.h"

namespace kadrel {

// The upload controller. Its form fields outlive the upload screen.
class Upload {
 public:
  explicit Upload(AppContext& context) : context_(context) {}

  // Forgets the form: title, tags, category, description and video; no upload runs.
  void clearForm() {
    currentTitle.clear();
    currentTags.clear();
    currentCat.clear();
    currentDesc.clear();
    currentVideoID.clear();
    uploading = false;
  }

  std::string currentTitle;
  std::string currentTags;
  // Empty, or [category code, category label].
  std::vector<std::string> currentCat;
  std::string currentDesc;
  std::string currentVideoID;
  bool uploading = false;

 private:
  AppContext& context_;
};

}  // namespace kadrel
