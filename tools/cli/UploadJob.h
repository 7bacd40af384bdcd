#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "platform/Files.h"
#include "platform/Headless.h"
#include "platform/NoCamera.h"
#include "platform/RealtimeLoop.h"
#include "platform/Result.h"
#include "platform/Worker.h"
#include "settings/Settings.h"
#include "ui/AppContext.h"
#include "upload/Upload.h"
#include "upload/UploadReport.h"

namespace kadrel::cli {

// One upload of a video on its own loop through the app's upload controller, with this job in
// place of the upload screen: the account is checked with the gateway, the video sent in pieces
// and published, and the descriptor beside the video written as the app writes it. The password
// is the remembered one when the settings remember this account, else a line of the console's
// input.
class UploadJob final : public UploadReport {
 public:
  struct Options {
    std::filesystem::path video;
    std::string title;
    std::string tags;
    // [category code, category label].
    std::vector<std::string> category;
    std::string description;
    std::string user;
    // A typed password is remembered for the app (settings and keyring) only when this is set.
    bool remember = false;
    // --storage-root / --private-dir and their folders.
    std::vector<std::string> pathOptions;
  };

  UploadJob(Options options, Console& console);
  ~UploadJob() override;

  // Blocks until the video is published (its watch address) or the upload failed.
  Result<std::string> run();

  void showFeedback(const std::string& text) override;
  void showInfoState() override;
  void showUploadingMask(bool shown) override;
  void showUploadButton(const std::string& lineOne, const std::string& lineTwo,
                        double progress) override;
  void clearFocus() override {}
  void showTransportFailure(const std::string& reason) override;
  void showLoginFailure(const std::string& text, const std::string& reason) override;

 private:
  enum class Phase { LoggingIn, Uploading, Done };

  void start();
  bool remembersAccount() const;
  void askPassword();
  void logIn(const std::string& password, Upload::Remembering remembering);
  void startUpload();
  void published(const ScreenData& share);
  void finish(Result<std::string> result);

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
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Upload> upload_;
  Phase phase_ = Phase::LoggingIn;
  // Answers given while the controller is still inside a call are its own notes, not outcomes.
  bool inCall_ = false;
  bool progressDrawn_ = false;
  bool uploadingShown_ = false;
  std::string lastFeedback_;
  Result<std::string> result_ = Result<std::string>::failure("The upload did not end");
  // After the loop: a password still being read posts its answer to it.
  Worker passwordReader_;
};

}  // namespace kadrel::cli
