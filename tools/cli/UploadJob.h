#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "format/Result.h"
#include "platform/Files.h"
#include "platform/Lifetime.h"
#include "platform/NoCamera.h"
#include "platform/RealtimeLoop.h"
#include "platform/Services.h"
#include "platform/Worker.h"
#include "platform/WorkerPool.h"
#include "settings/Settings.h"
#include "upload/Upload.h"
#include "upload/UploadListener.h"

namespace kadrel::cli {

// One upload of a video on its own loop through the app's upload controller, which this job
// follows: the account is checked with the gateway, the video sent in pieces and published, and
// the descriptor beside the video written as the app writes it. The password is the remembered
// one when the settings remember this account, else a line of the console's input.
class UploadJob final : public UploadListener {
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

  // UploadListener.
  void loginChecking() override {}
  void loginAccepted() override;
  void loginFailed(const std::string& message, const std::string& reason) override;
  void passwordNotRemembered() override;
  void uploadStarted() override;
  void piecesSent(int sent, int total) override;
  void piecesDelivered() override {}
  void published(const UploadPublished& upload) override;
  void uploadFailed(const std::string& message) override;
  void uploadCancelled() override {}
  void transportFailed(const std::string& reason) override;

 private:
  enum class Phase { LoggingIn, Uploading, Done };

  void start();
  bool remembersAccount() const;
  void askPassword();
  void logIn(const std::string& password, Upload::Remembering remembering);
  void startUpload();
  void drawProgress(const std::string& line);
  void finish(Result<std::string> result);

  Options options_;
  Console& console_;
  RealtimeLoop loop_;
  Files files_;
  NoCamera camera_;
  // Writes settings.xml; ends after the store, so a write still running finishes first.
  WorkerPool workers_{1};
  Services services_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Upload> upload_;
  Phase phase_ = Phase::LoggingIn;
  bool progressDrawn_ = false;
  Result<std::string> result_ = Result<std::string>::failure("The upload did not end");
  Lifetime lifetime_;
  // After the loop: a password still being read posts its answer to it.
  Worker passwordReader_;
};

}  // namespace kadrel::cli
