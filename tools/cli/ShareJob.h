#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/PastedAddressView.h"
#include "format/Status.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"
#include "platform/NoCamera.h"
#include "platform/RealtimeLoop.h"
#include "platform/Services.h"
#include "share/Share.h"
#include "share/ShareListener.h"
#include "share/UrlShortener.h"

namespace kadrel::cli {

// One post about an uploaded video, on its own loop through the app's sharing controller, which
// this job follows: the message is made as the share screen makes it, the sign-in runs in a
// browser of the user's choice through a PastedAddressView, the web view that the controller is
// given, and every text the controller reports is a line of the console's output.
class ShareJob final : public ShareListener {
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

  // ShareListener.
  std::string message() const override { return message_; }
  const std::string& fullUrl() const override { return fullUrl_; }
  const XmlRecord& descriptor() const override { return descriptor_; }
  void progressed(const std::string& text) override { say(text); }
  void signInEnded(ShareService) override { view_.reset(); }
  void posted(ShareService service, const std::string& text) override;
  void failed(ShareService service, const std::string& text, const std::string& reason) override;

 private:
  // Reads the descriptor and checks the settings, before anything is sent.
  Status prepare();
  std::string missingSetting() const;
  void shorten();
  void request();
  void pasted(const std::optional<std::string>& address);
  void say(const std::string& text);
  void finish(Status status);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  Files files_;
  NoCamera camera_;
  Services services_;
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
