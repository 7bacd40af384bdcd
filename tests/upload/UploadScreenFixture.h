#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GatewayRunner.h"
#include "UploadProxy.h"
#include "platform/curl/CurlHttpClient.h"
#include "settings/Settings.h"
#include "support/TestApp.h"
#include "upload/Upload.h"
#include "upload/UploadView.h"

namespace kadrel {

// The real HTTP client that tells the test of every request as it goes out, so that a test can
// act in the middle of an upload: after the k-th piece the (k+1)-th request is sent.
class ObservedHttpClient : public HttpClient {
 public:
  using Observer = std::function<void(const HttpRequest&)>;
  ObservedHttpClient(EventLoop& loop, const Observer& observer)
      : real_(loop), observer_(observer) {}
  void send(HttpRequest request, Done done) override {
    if (observer_) observer_(request);
    real_.send(std::move(request), std::move(done));
  }

 private:
  CurlHttpClient real_;
  const Observer& observer_;
};

// The upload screen with its controller, the settings store and the real category picker, on
// the virtual loop, talking to the reference gateway on 127.0.0.1 over real HTTP through a
// recording proxy. The share
// screen is a stand-in that keeps the record it was opened with.
class UploadScreenFixture : public ::testing::Test {
 protected:
  UploadScreenFixture();
  ~UploadScreenFixture() override;

  std::filesystem::path media(const std::string& name) const { return t.context.appDir / name; }
  // A video of that many bytes in the media folder.
  std::filesystem::path writeVideo(const std::string& name, std::size_t bytes);
  static std::string patternBytes(std::size_t size);
  std::string fileText(const std::filesystem::path& path) const;
  std::filesystem::path settingsFile() const { return t.context.paths.privateDir / "settings.xml"; }

  // Opens the upload screen for the video over a home stand-in.
  void open(const std::filesystem::path& video);
  UploadView& view();
  bigInputClipUI& input(const std::string& name);
  std::string feedback() { return view().feedback->text; }
  std::string buttonLine(const char* line) {
    return view().uploadButtonClip->getSource().get(line).text;
  }
  // Taps the field and types into it.
  void typeInto(const std::string& field, const std::string& text);
  void pressEnter() { t.stage.keyDown(KEY_ENTER); }
  // Logs in through the login state.
  void logIn(const std::string& password = GatewayRunner::kPassword, bool remember = false);
  // Fills title, tags, category (through the picker) and description.
  void fillForm(const std::string& tags = "sun,sea, sky");
  void settle() { t.loop.runUntilIdle(); }
  std::string toastText();

  // Not the upload server: a video is watched where the watch page says.
  static constexpr const char* kWatchPage = "https://watch.example.org/";

  TestContext t;
  TempDir gatewayDir;
  // As the real gateway does, pieces are taken only from the session that logged in.
  GatewayRunner gateway{gatewayDir.path(), 2ull << 30, {}, true};
  // Between the client and the gateway: what each request carried as the gateway received it.
  UploadProxy proxy{gateway.port()};
  ObservedHttpClient::Observer onRequest;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<Upload> upload;
};

}  // namespace kadrel
