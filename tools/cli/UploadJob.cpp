#include "cli/UploadJob.h"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "platform/PluginCredentials.h"
#include "platform/PluginHttpClient.h"
#include "platform/Translation.h"

namespace kadrel::cli {

namespace {

// A line of the input, not shown as it is typed on a terminal; nothing at the end of the input.
std::optional<std::string> readSecretLine(std::istream& in, bool terminal) {
  termios shown{};
  const bool hidden = terminal && tcgetattr(STDIN_FILENO, &shown) == 0;
  if (hidden) {
    termios quiet = shown;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(in, line));
  if (hidden) tcsetattr(STDIN_FILENO, TCSANOW, &shown);
  if (!read) return std::nullopt;
  return line;
}

}  // namespace

UploadJob::UploadJob(Options options, Console& console)
    : options_(std::move(options)),
      console_(console),
      services_{loop_, files_, camera_, Paths::resolve(options_.pathOptions), {}, {}, nullptr} {
  services_.config = Config::load(files_, services_.paths);
  for (const auto& notice : services_.config.notices())
    console_.err << "kadrel-cli: " << notice << "\n";
  services_.appDir = services_.paths.mediaFolder();
  services_.workers = &workers_;
  services_.makeHttpClient = [](EventLoop& loop) {
    return std::make_unique<PluginHttpClient>(loop);
  };
  services_.credentials = std::make_shared<PluginCredentials>(loop_);
  settings_ = std::make_unique<Settings>(services_);
  upload_ =
      std::make_unique<Upload>(services_, [this](const std::string& text, Settings::Saved saved) {
        return settings_->saveSettings(text, std::move(saved));
      });
  upload_->listen(WeakRef<UploadListener>(*this, lifetime_.watch()));
  upload_->onNotice = [this](const std::string& message) {
    console_.err << "kadrel-cli upload: " << message << "\n";
  };
}

UploadJob::~UploadJob() {
  upload_->unlisten(*this);
}

Result<std::string> UploadJob::run() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(options_.video, error)) {
    return Result<std::string>::failure(
        fillIn(tr("There is no video at {1}"), {options_.video.string()}));
  }
  loop_.post([this] { start(); });
  loop_.run();
  return result_;
}

bool UploadJob::remembersAccount() const {
  const XmlRecord& settings = *services_.settings;
  return settings.value("storeAccount") == "yes" &&
         settings.value("youtube/username") == options_.user;
}

void UploadJob::start() {
  if (!remembersAccount()) return askPassword();
  services_.credentials->lookup(Upload::kPasswordEntry,
                                [this](const Result<std::optional<std::string>>& found) {
                                  if (found.ok() && found.value()) {
                                    logIn(*found.value(), Upload::Remembering::LeaveAsIs);
                                  } else {
                                    askPassword();
                                  }
                                });
}

void UploadJob::askPassword() {
  if (console_.inputIsTerminal) {
    console_.err << fillIn(tr("Password for {1}:"), {options_.user}) << " " << std::flush;
  }
  auto work = std::make_shared<BackgroundWork>(loop_);
  passwordReader_.run([this, work] {
    std::optional<std::string> password = readSecretLine(console_.in, console_.inputIsTerminal);
    work->finish([this, password = std::move(password)] {
      if (console_.inputIsTerminal) console_.err << "\n";
      if (!password) return finish(Result<std::string>::failure(tr("No password was given")));
      logIn(*password,
            options_.remember ? Upload::Remembering::Remember : Upload::Remembering::LeaveAsIs);
    });
  });
}

void UploadJob::logIn(const std::string& password, Upload::Remembering remembering) {
  upload_->checkLogin(options_.user, password, remembering);
}

void UploadJob::loginFailed(const std::string& message, const std::string& reason) {
  if (phase_ != Phase::LoggingIn) return;
  if (reason.empty()) return finish(Result<std::string>::failure(message));
  // Where the gateway is and how to point at another one.
  finish(Result<std::string>::failure(
      fillIn(tr("{1}. {2}. The upload server is {3}, set by {4} in kadrel.conf or {5}"),
             {message, reason, services_.config.get(Config::kUploadServer), Config::kUploadServer,
              Config::environmentName(Config::kUploadServer)})));
}

void UploadJob::passwordNotRemembered() {
  console_.err << "kadrel-cli upload: " << tr(Upload::kNotRememberedText) << "\n";
}

void UploadJob::loginAccepted() {
  phase_ = Phase::Uploading;
  // Once the controller has finished taking the login.
  loop_.post(lifetime_.guard([this] { startUpload(); }));
}

void UploadJob::startUpload() {
  if (phase_ != Phase::Uploading) return;
  upload_->currentTitle = options_.title;
  upload_->currentTags = options_.tags;
  upload_->currentCat = options_.category;
  upload_->currentDesc = options_.description;
  upload_->uploadTempServer(options_.video);
}

void UploadJob::uploadStarted() {
  drawProgress(tr(Upload::kUploadingLine));
}

void UploadJob::piecesSent(int sent, int total) {
  drawProgress(Upload::uploadingLine(sent, total));
}

void UploadJob::drawProgress(const std::string& line) {
  if (!console_.showProgress || phase_ != Phase::Uploading) return;
  // Blanks cover the end of a longer line drawn before.
  console_.err << "\r" << line << "   " << std::flush;
  progressDrawn_ = true;
}

void UploadJob::transportFailed(const std::string& reason) {
  if (phase_ != Phase::Uploading) return;
  finish(
      Result<std::string>::failure(fillIn(tr("The gateway could not be reached: {1}"), {reason})));
}

void UploadJob::uploadFailed(const std::string& message) {
  finish(Result<std::string>::failure(message));
}

void UploadJob::published(const UploadPublished& upload) {
  finish(upload.descriptor->value("uploadinfo/url"));
}

void UploadJob::finish(Result<std::string> result) {
  if (phase_ == Phase::Done) return;
  phase_ = Phase::Done;
  if (progressDrawn_) console_.err << "\n";
  result_ = std::move(result);
  // An account remembered at the login reaches settings.xml before the program ends.
  settings_->whenWritten([this] { loop_.quit(); });
}

}  // namespace kadrel::cli
