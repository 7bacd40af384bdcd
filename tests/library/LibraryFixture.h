#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture/Cam.h"
#include "capture/Capture.h"
#include "library/VideoListView.h"
#include "media/VideoList.h"
#include "preview/Preview.h"
#include "preview/Render.h"
#include "support/HeldFiles.h"
#include "support/ScrambledFiles.h"
#include "support/TestApp.h"

namespace kadrel {

// The library screen over a media folder on the virtual loop, with the controllers it calls,
// the real player and preview screens, and named stand-ins for home, upload and share. The
// controllers see every folder listed in a scrambled order, and their writes and deletes under a
// path can be held (scrambled.holdUnder); t.files is the plain file system.
class LibraryFixture : public ::testing::Test {
 protected:
  LibraryFixture();
  ~LibraryFixture() override;

  fs::path media(const std::string& name) const { return t.context.appDir / name; }
  // NAME.flv with a few bytes; optionally its thumbnail (one colour, width x height) and a
  // descriptor whose url is the given address.
  void writeVideo(const std::string& name, bool thumbnail = false, const std::string& url = {},
                  int width = 64, int height = 48, std::uint32_t colour = 0xFF3366CC);
  // capturedFrame1.png ... in the folder, each of its own colour.
  std::vector<fs::path> writeFrames(const fs::path& folder, std::size_t count);

  // Pushes the library over the home screen and lets its thumbnails arrive.
  VideoListView& open();
  VideoListView* view();
  // The row that shows the entry of that name; fails the test when none does.
  videoListSkin& row(const std::string& name);
  // Taps a part at its centre through the stage; whether the tap reached it.
  bool tapPart(Part& part);
  // Drags the pointer from the middle of the list by dy (negative: upwards).
  void drag(double dy);
  // The text of the newest toast, or empty.
  std::string toastText();

  HeldFiles<ScrambledFiles> scrambled;
  TestContext t{480, 800, nullptr, &scrambled};
  SimpleFlvWriter writer{t.files, t.workers};
  Cam cam;
  Capture capture;
  Preview preview;
  Render render;
  VideoList library;
};

// Whether a tap at the part's centre would reach it.
bool reachable(Stage& stage, const Part& part);

}  // namespace kadrel
