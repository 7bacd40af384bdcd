#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/PastedAddressView.h"
#include "platform/Files.h"
#include "platform/Headless.h"
#include "platform/HttpClient.h"
#include "platform/NoCamera.h"
#include "platform/RealtimeLoop.h"
#include "platform/Status.h"
#include "share/Share.h"
#include "share/ShareScreen.h"
#include "share/UrlShortener.h"
#include "ui/AppContext.h"

namespace kadrel::cli {

// One post about an uploaded video, on its own loop through the app's sharing controller, with
// this job in place of the share screen: the message is made as the screen makes it, the sign-in
// runs in a browser of the user's choice through a PastedAddressView, and every feedback text is
// a line of the console's output.
class ShareJob final : public ShareScreen {
 public:
  struct Options {
    std::filesystem::path video;
    ShareService service = ShareService::Twitter;
    // The message in place of the ready-made one.
    std::optional<std::string> message;
    // Whether the message carries the short address in place of the full one.
    bool shortAddress = false;
    // --private-dir and its folder.
    std::vector<std::string> pathOptions;
  };

  ShareJob(Options options, Console& console);
  ~ShareJob() override;

  // Blocks until the post was accepted or the request failed.
  Status run();

  std::string message() const override { return message_; }
  const std::string& fullUrl() const override { return fullUrl_; }
  const XmlRecord& descriptor() const override { return descriptor_; }
  void setFeedback(const std::string& text) override;
  void hideAuthorization() override { view_.reset(); }
  void markShared(ShareService service) override;
  void requestFailed(ShareService service, const std::string& reason) override;

 private:
  // Reads the descriptor and checks the settings, before anything is sent.
  Status prepare();
  std::string missingSetting() const;
  void shorten();
  void request();
  void pasted(const std::optional<std::string>& address);
  void finish(Status status);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  Files files_;
  Stage stage_;
  Navigator nav_;
  HeadlessDevice device_;
  NoLinks links_;
  NoCamera camera_;
  AppContext context_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<Share> share_;
  std::unique_ptr<UrlShortener> shortener_;
  XmlRecord descriptor_;
  std::string fullUrl_;
  std::string message_;
  std::shared_ptr<PastedAddressView> view_;
  bool done_ = false;
  Status result_ = Status::failure("The post did not end");
  Lifetime lifetime_;
};

}  // namespace kadrel::cli
