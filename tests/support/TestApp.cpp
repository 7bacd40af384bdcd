#include "support/TestApp.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "platform/curl/CurlHttpClient.h"

namespace kadrel {

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

std::filesystem::path freshTempPath() {
  static std::atomic<int> counter{0};
  std::random_device random;
  return std::filesystem::temp_directory_path() /
         ("kadrel-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
}

bool reaches(const Part* hit, const Part* part) {
  for (const Part* p = hit; p; p = p->parent()) {
    if (p == part) return true;
  }
  return false;
}

}  // namespace

TempDir::TempDir() : path_(freshTempPath()) {
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

TestContext::TestContext(int width, int height, Camera* otherCamera, Files* otherFiles)
    : stage(loop, width, height),
      nav(stage),
      context{{loop, otherFiles ? *otherFiles : files,
               otherCamera ? *otherCamera : static_cast<Camera&>(camera),
               Paths{dir.path() / "private", dir.path() / "storage"},
               Config::load(files, Paths{dir.path() / "private"}),
               dir.path() / "storage" / "Kadrel", nullptr},
              stage,
              nav,
              device,
              links,
              [this](EventLoop&) {
                auto made = std::make_unique<FakeVideoPlayer>();
                player = made.get();
                return made;
              }} {
  context.makeHttpClient = [](EventLoop& loop) { return std::make_unique<CurlHttpClient>(loop); };
  context.credentials = credentials;
  context.workers = &workers;
}

Part* findOnStage(Stage& stage, const std::string& name) {
  return stage.root().find(name);
}

bool pressOn(Stage& stage, const std::string& name) {
  Part* part = findOnStage(stage, name);
  EXPECT_NE(part, nullptr) << "no part named " << name;
  if (!part) return false;
  const Point centre = part->stageCentre();
  const bool reached = reaches(stage.hitTest(centre), part);
  stage.pointerDown(centre);
  return reached;
}

void releaseOn(Stage& stage, const std::string& name) {
  Part* part = findOnStage(stage, name);
  EXPECT_NE(part, nullptr) << "no part named " << name;
  stage.pointerUp(part ? part->stageCentre() : Point{});
}

bool tap(Stage& stage, const std::string& name) {
  // Released where it was pressed, even when the press changed the screen.
  Part* part = findOnStage(stage, name);
  const Point centre = part ? part->stageCentre() : Point{};
  const bool reached = pressOn(stage, name);
  if (part) stage.pointerUp(centre);
  return reached;
}

}  // namespace kadrel
