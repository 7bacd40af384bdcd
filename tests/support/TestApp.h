#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/WorkerPool.h"
#include "support/FakeCamera.h"
#include "support/FakeCredentials.h"
#include "support/FakeDevice.h"
#include "support/FakeLinks.h"
#include "support/FakeVideoPlayer.h"
#include "support/VirtualLoop.h"
#include "ui/AppContext.h"

namespace kadrel {

// A fresh temporary folder, deleted with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names of what folder holds, partial files included, in name order.
std::vector<std::string> namesIn(const std::filesystem::path& folder);

// The object graph of the application on the virtual loop: a 480 x 800 stage, fakes for the
// device, links, camera, video players and the protected store, the real HTTP client (tests run
// it against servers on 127.0.0.1), a worker pool, and temporary private and shared storage. A test
// may hand in another camera and other files (a fault-injecting Files), which must outlive the
// context; `files` is then the real file system beside them.
struct TestContext {
  explicit TestContext(int width = 480, int height = 800, Camera* otherCamera = nullptr,
                       Files* otherFiles = nullptr);

  TempDir dir;
  VirtualLoop loop;
  Files files;
  Stage stage;
  Navigator nav;
  FakeDevice device;
  FakeLinks links;
  FakeCamera camera;
  // The protected store that the context holds.
  std::shared_ptr<FakeCredentials> credentials = std::make_shared<FakeCredentials>(loop);
  // The player made last, while its screen lives.
  FakeVideoPlayer* player = nullptr;
  // The threads the engines of a test share, as Main's.
  WorkerPool workers{WorkerPool::threadsForBudget(0)};
  AppContext context;
};

// Taps a part at its centre through the stage's routing; fails the test when the part is not
// on the stage. Returns whether the tap reached the part (or one of its children).
bool tap(Stage& stage, const std::string& name);
// Presses without releasing, and releases, at a part's centre.
bool pressOn(Stage& stage, const std::string& name);
void releaseOn(Stage& stage, const std::string& name);
// The part of that name on the stage, or nothing.
Part* findOnStage(Stage& stage, const std::string& name);

}  // namespace kadrel
