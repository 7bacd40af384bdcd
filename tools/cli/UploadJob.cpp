#include "cli/UploadJob.h"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "platform/PluginCredentials.h"
#include "platform/PluginHttpClient.h"

namespace kadrel::cli {

namespace {

// The stand-in for the upload screen is as large as the app's stage; nothing is drawn on it.
constexpr int kStageWidth = 480;
constexpr int kStageHeight = 800;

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
      stage_(loop_, kStageWidth, kStageHeight),
      nav_(stage_),
      context_{{loop_, files_, camera_, Paths::resolve(options_.pathOptions), {}, {}, nullptr},
               stage_,
               nav_,
               device_,
               links_} {
  context_.config = Config::load(files_, context_.paths);
  for (const auto& notice : context_.config.notices())
    console_.err << "kadrel-cli: " << notice << "\n";
  context_.appDir = context_.paths.mediaFolder();
  context_.makeHttpClient = [](EventLoop& loop) {
    return std::make_unique<PluginHttpClient>(loop);
  };
  context_.credentials = std::make_shared<PluginCredentials>(loop_);
  settings_ = std::make_unique<Settings>(context_);
  upload_ = std::make_unique<Upload>(
      context_, [this](const std::string& text) { return settings_->saveSettings(text); });
  upload_->attach(this);
  // The share screen the app opens on success ends the job here.
  nav_.registerScreen("ShareView", [this](const ScreenData& data) {
    published(data);
    return std::make_unique<Screen>("ShareView", data);
  });
}

UploadJob::~UploadJob() {
  upload_->attach(nullptr);
}

Result<std::string> UploadJob::run() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(options_.video, error)) {
    return Result<std::string>::failure("There is no video at " + options_.video.string());
  }
  loop_.post([this] { start(); });
  loop_.run();
  return result_;
}

bool UploadJob::remembersAccount() const {
  const XmlRecord& settings = *context_.settings;
  return settings.value("storeAccount") == "yes" &&
         settings.value("youtube/username") == options_.user;
}

void UploadJob::start() {
  if (!remembersAccount()) return askPassword();
  context_.credentials->lookup(Upload::kPasswordEntry,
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
    console_.err << "Password for " << options_.user << ": " << std::flush;
  }
  auto work = std::make_shared<BackgroundWork>(loop_);
  passwordReader_.run([this, work] {
    std::optional<std::string> password = readSecretLine(console_.in, console_.inputIsTerminal);
    work->finish([this, password = std::move(password)] {
      if (console_.inputIsTerminal) console_.err << "\n";
      if (!password) return finish(Result<std::string>::failure("No password was given"));
      logIn(*password,
            options_.remember ? Upload::Remembering::Remember : Upload::Remembering::LeaveAsIs);
    });
  });
}

void UploadJob::logIn(const std::string& password, Upload::Remembering remembering) {
  inCall_ = true;
  upload_->checkLogin(options_.user, password, remembering);
  inCall_ = false;
}

void UploadJob::showFeedback(const std::string& text) {
  lastFeedback_ = text;
  if (text == Upload::kNotRememberedText) console_.err << "kadrel-cli upload: " << text << "\n";
  if (phase_ == Phase::LoggingIn && !inCall_) finish(Result<std::string>::failure(text));
}

void UploadJob::showLoginFailure(const std::string& text, const std::string& reason) {
  // Where the gateway is and how to point at another one.
  showFeedback(text + ". " + reason + ". The upload server is " +
               context_.config.get(Config::kUploadServer) + ", set by " + Config::kUploadServer +
               " in kadrel.conf or " + Config::environmentName(Config::kUploadServer));
}

void UploadJob::showInfoState() {
  phase_ = Phase::Uploading;
  // Once the controller has finished taking the login.
  loop_.post([this] { startUpload(); });
}

void UploadJob::startUpload() {
  if (phase_ != Phase::Uploading) return;
  upload_->currentTitle = options_.title;
  upload_->currentTags = options_.tags;
  upload_->currentCat = options_.category;
  upload_->currentDesc = options_.description;
  upload_->uploadTempServer(options_.video);
}

void UploadJob::showUploadingMask(bool shown) {
  uploadingShown_ = shown;
  if (shown || phase_ != Phase::Uploading) return;
  // A published video opens the share screen right after; anything else has failed, and said
  // why on the feedback line.
  loop_.post([this, why = lastFeedback_] {
    if (phase_ == Phase::Uploading) finish(Result<std::string>::failure(why));
  });
}

void UploadJob::showUploadButton(const std::string& lineOne, const std::string&, double) {
  if (!console_.showProgress || !uploadingShown_ || phase_ != Phase::Uploading) return;
  // Blanks cover the end of a longer line drawn before.
  console_.err << "\r" << lineOne << "   " << std::flush;
  progressDrawn_ = true;
}

void UploadJob::showTransportFailure(const std::string& reason) {
  if (phase_ != Phase::Uploading) return;
  finish(Result<std::string>::failure("The gateway could not be reached: " + reason));
}

void UploadJob::published(const ScreenData& share) {
  if (phase_ == Phase::Done) return;
  finish(share.xmlInfo ? share.xmlInfo->value("uploadinfo/url") : std::string());
}

void UploadJob::finish(Result<std::string> result) {
  if (phase_ == Phase::Done) return;
  phase_ = Phase::Done;
  if (progressDrawn_) console_.err << "\n";
  result_ = std::move(result);
  loop_.quit();
}

}  // namespace kadrel::cli
