// The exit procedure while a published video's descriptor is being written, against the
// reference gateway.
#include <gtest/gtest.h>

#include "GatewayRunner.h"
#include "media/VideoList.h"
#include "shell/KadrelApp.h"
#include "shell/Main.h"
#include "support/HeldFiles.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

TEST(UploadExit, TheExitWaitsForThePublishedVideosDescriptor) {
  TempDir gatewayDir;
  GatewayRunner gateway{gatewayDir.path()};
  HeldFiles<> files;
  TestContext t(480, 800, nullptr, &files);
  t.context.config.set(Config::kUploadServer, gateway.base());
  KadrelApp app(t.context);
  app.launch();
  t.loop.advance(4500);
  Upload& upload = *app.main()->uploadClass;
  upload.checkLogin(GatewayRunner::kUser, GatewayRunner::kPassword);
  t.loop.runUntilIdle();
  ASSERT_TRUE(upload.logged);
  const auto video = t.context.appDir / "sunset.flv";
  ASSERT_TRUE(files.write(video, std::string(1000, 'v')).ok());
  const auto descriptor = t.context.appDir / "sunset.xml";
  files.holdUnder(descriptor);
  // The exit comes while the write runs: the loop runs it before it hears how the write went.
  std::optional<bool> endedAtOnce;
  files.onArrival([&] {
    t.loop.post([&] {
      t.device.onExiting();
      endedAtOnce = t.device.exitCode.has_value();
    });
  });
  upload.currentTitle = "Sunset";
  upload.uploadTempServer(video);
  t.loop.runUntilIdle();

  ASSERT_TRUE(endedAtOnce.has_value()) << "the descriptor was written";
  EXPECT_FALSE(*endedAtOnce);
  EXPECT_EQ(t.device.exitCode, 0);
  const Result<XmlRecord> written = VideoList::readDescriptor(files, descriptor);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written->value("uploadinfo/title"), "Sunset");
}

}  // namespace
}  // namespace kadrel
