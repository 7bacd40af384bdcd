#include "upload/Upload.h"

#include <algorithm>

#include "media/VideoList.h"
#include "settings/Settings.h"
#include "ui/thrownMessage.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

namespace kadrel {

namespace {

constexpr const char* kIdleLine = "Upload to YouTube";
constexpr const char* kFailedText = "An error ocurred, try again later";

bool isVideoIdCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// The video id in a publishing result, or empty when the result is none: only a text of
// letters, digits, "_" and "-" goes into a watch address, a descriptor or an opened link.
std::string videoIdOf(const AmfValue& result) {
  if (!result.is(AmfValue::Kind::String)) return {};
  const std::string& id = result.asString();
  return std::all_of(id.begin(), id.end(), isVideoIdCharacter) ? id : std::string();
}

std::vector<std::string> keywordsOf(const std::string& tags) {
  std::vector<std::string> keywords;
  std::size_t start = 0;
  for (;;) {
    const auto comma = tags.find(',', start);
    keywords.push_back(tags.substr(start, comma - start));
    if (comma == std::string::npos) return keywords;
    start = comma + 1;
  }
}

// The descriptor beside the video: its name up to the first ".flv", then ".xml".
std::filesystem::path descriptorPathOf(const std::filesystem::path& video) {
  const std::string name = video.filename().string();
  return video.parent_path() / (name.substr(0, name.find(".flv")) + ".xml");
}

// The gateway's addresses: the upload server + "upload/sendVideo.php" and + "upload/gateway.php".
YouTubeUploader::Addresses gatewayAddresses(const Config& config) {
  const std::string server = config.get(Config::kUploadServer);
  return {server + "upload/sendVideo.php", server + "upload/gateway.php"};
}

// A watch page set anywhere; else, for an upload server set in place of the build's own, that
// server's page, since the build's watch page shows none of its videos.
std::string watchPageOf(const Config& config) {
  const std::string page = config.configured(Config::kWatchPage);
  if (!page.empty()) return page;
  const std::string server = config.configured(Config::kUploadServer);
  return server.empty() ? config.get(Config::kWatchPage) : server;
}

}  // namespace

Upload::Upload(AppContext& context, SettingsSaver saveSettings)
    : context_(context), saveSettings_(std::move(saveSettings)) {}

Upload::~Upload() = default;

std::string Upload::watchAddress(const std::string& videoId) const {
  return watchPageOf(context_.config) + "watch?v=" + videoId;
}

void Upload::attach(UploadReport* screen) {
  screen_ = screen;
}

HttpClient* Upload::http() {
  if (!http_ && context_.makeHttpClient) http_ = context_.makeHttpClient(context_.loop);
  return http_.get();
}

UploadReport* Upload::screenOf(const Job& job) const {
  return job.left ? nullptr : screen_;
}

void Upload::checkLogin(const std::string& username, const std::string& password,
                        Remembering remembering) {
  HttpClient* client = http();
  if (!client) {
    if (screen_) screen_->showFeedback("This build of Kadrel cannot reach the upload gateway");
    return;
  }
  if (!loginService_) {
    loginService_ = std::make_unique<YouTubeService>(context_.loop, *client,
                                                     gatewayAddresses(context_.config).endpoint);
  }
  loginService_->checkLogin(
      username, password,
      lifetime_.guard([this, username, password, remembering](const AmfValue& result) {
        loginAnswered(result, username, password, remembering);
      }),
      lifetime_.guard([this](const RemotingFault& fault) { loginFailed(fault); }));
  if (screen_) screen_->showFeedback("Checking credentials with YouTube");
}

void Upload::loginFailed(const RemotingFault& fault) {
  if (!screen_) return;
  // A gateway that may not have the account says why: it was never asked.
  if (fault.code == YouTubeService::kRefusedCode) return screen_->showFeedback(fault.description);
  screen_->showLoginFailure("Could not log in, check your account or your connectivity",
                            fault.description);
}

void Upload::loginAnswered(const AmfValue& result, const std::string& username,
                           const std::string& password, Remembering remembering) {
  if (!result.truthy()) {
    if (screen_) screen_->showFeedback("The account was not accepted");
    return;
  }
  username_ = username;
  password_ = password;
  logged = true;
  if (screen_) {
    screen_->showInfoState();
    screen_->showFeedback("Login accepted");
  }
  if (remembering != Remembering::LeaveAsIs) rememberAccount(username, password, remembering);
}

void Upload::rememberAccount(const std::string& username, const std::string& password,
                             Remembering remembering) {
  XmlRecord settings =
      context_.settings ? *context_.settings : *XmlRecord::parse(Settings::defaultText());
  settings.setValue("storeAccount", remembering == Remembering::Remember ? "yes" : "no");
  settings.setValue("youtube/username", username);
  // The password lives only in the protected store.
  settings.setValue("youtube/password", "");
  const Status saved = saveSettings_(settings.toString());
  if (!saved.ok()) thrownMessage::raise(saved.error(), kToastMs, context_.stage);
  rememberPassword(password, remembering);
}

void Upload::rememberPassword(const std::string& password, Remembering remembering) {
  const auto notRemembered = [this] {
    if (screen_) screen_->showFeedback(kNotRememberedText);
  };
  Credentials* store = context_.credentials.get();
  if (!store) {
    if (remembering == Remembering::Remember) notRemembered();
    return;
  }
  if (remembering == Remembering::Remember) {
    store->store(kPasswordEntry, password, lifetime_.guard([notRemembered](Status stored) {
      if (!stored.ok()) notRemembered();
    }));
  } else {
    // Where no keyring runs there is nothing to remove.
    store->remove(kPasswordEntry, [](Status removed) { removed.ignoreFailure(); });
  }
}

void Upload::setAsideCurrentJob() {
  if (!job_) return;
  if (!job_->uploader->awaitsPublishingAnswer()) {
    job_.reset();
    return;
  }
  job_->left = true;
  setAside_.push_back(std::move(job_));
}

void Upload::uploadTempServer(const std::filesystem::path& videoRef) {
  HttpClient* client = http();
  if (!client) {
    if (screen_) screen_->showFeedback("This build of Kadrel cannot reach the upload gateway");
    return;
  }
  setAsideCurrentJob();
  uploading = true;
  if (screen_) {
    screen_->showUploadingMask(true);
    // Commits the field being edited before the form is read below.
    screen_->clearFocus();
  }
  job_ = std::make_unique<Job>(
      Job{videoRef, currentTitle, currentDesc,
          currentCat.empty() ? std::string() : currentCat.front(), currentTags, false,
          std::make_unique<YouTubeUploader>(
              context_.loop, *client, gatewayAddresses(context_.config), username_, password_)});
  if (screen_) {
    screen_->showUploadButton("Uploading ...", "", 0);
    screen_->showFeedback("Uploading to YouTube ...");
  }
  Job& job = *job_;
  job.uploader->addListener([this, &job](const YouTubeEvent& event) { uploaderEvent(job, event); });
  job.uploader->loadVideo(videoRef, job.title, job.description, job.category, keywordsOf(job.tags),
                          kPieceBytes);
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent& event) {
  UploadReport* shown = screenOf(job);
  if (event.type == YouTubeEvent::PIECE_UPLOADED) {
    const auto& progress = std::get<YouTubeEvent::Progress>(event._userData);
    if (!shown || progress.total == 0) return;
    shown->showUploadButton(
        "Uploading ..." + std::to_string(progress.sent * 100 / progress.total) + "%",
        "Click to cancel", static_cast<double>(progress.sent) / progress.total);
  } else if (event.type == YouTubeEvent::FILE_UPLOADED) {
    if (shown) shown->showFeedback("Upload complete, getting response from YouTube");
  } else if (event.type == YouTubeEvent::YOUTUBE_RESULT) {
    const std::string id = videoIdOf(std::get<AmfValue>(event._userData));
    if (id.empty()) {
      uploadFailed(job, kFailedText);
    } else {
      published(job, id);
    }
    answered(job);
  } else if (event.type == YouTubeEvent::YOUTUBE_FAULT) {
    const auto& fault = std::get<RemotingFault>(event._userData);
    // A gateway that may not have the account says why: it was never asked.
    uploadFailed(job, fault.code == YouTubeService::kRefusedCode ? fault.description : kFailedText);
    answered(job);
  } else if (event.type == YouTubeEvent::IO_ERROR) {
    // A transport failure leaves the screen as it is, so a tap cancels; a video that cannot be
    // read ends the upload.
    const auto& failure = std::get<YouTubeEvent::TransportFailure>(event._userData);
    if (failure.errorId == HttpClient::kBodyUnavailable) {
      uploadFailed(job, "The video could not be read: " + failure.reason);
    } else if (shown) {
      shown->showTransportFailure(failure.reason);
    }
  }
}

void Upload::answered(Job& job) {
  // Later: the job's uploader is still running this event.
  context_.loop.post(lifetime_.guard([this, done = &job] {
    std::erase_if(setAside_,
                  [done](const std::unique_ptr<Job>& kept) { return kept.get() == done; });
  }));
}

void Upload::published(Job& job, const std::string& videoId) {
  const auto path = descriptorPathOf(job.video);
  Result<XmlRecord> existing = context_.files.exists(path)
                                   ? VideoList::readDescriptor(context_.files, path)
                                   : Result<XmlRecord>(Status::failure("no descriptor"));
  XmlRecord descriptor =
      existing ? std::move(*existing) : VideoList::descriptorFor(job.video.filename().string());
  descriptor.setValue("uploadinfo/method", "youtube");
  descriptor.setValue("uploadinfo/title", job.title);
  descriptor.setValue("uploadinfo/description", job.description);
  descriptor.setValue("uploadinfo/category", job.category);
  descriptor.setValue("uploadinfo/tags", job.tags);
  descriptor.setValue("uploadinfo/url", watchAddress(videoId));
  const Status written = VideoList::writeDescriptor(context_.files, path, descriptor);
  const std::string done = "Upload complete - Video ID is " + videoId;
  UploadReport* shown = screenOf(job);
  if (!shown) {
    // The library offers Share for it from the descriptor.
    thrownMessage::raise(written.ok() ? done : done + "; " + written.error(), kToastMs,
                         context_.stage);
    return;
  }
  currentVideoID = videoId;
  shown->showUploadingMask(false);
  shown->showUploadButton("File Uploaded", "", 1);
  shown->showFeedback(written.ok() ? done : done + "; " + written.error());
  ScreenData data;
  data.xmlInfo = std::make_shared<XmlRecord>(std::move(descriptor));
  context_.nav.push("ShareView", std::move(data));
}

void Upload::uploadFailed(const Job& job, const std::string& message) {
  if (job.left) {
    thrownMessage::raise(message, kToastMs, context_.stage);
    return;
  }
  uploading = false;
  if (!screen_) return;
  screen_->showFeedback(message);
  screen_->showUploadingMask(false);
  resetUploadButton();
}

void Upload::resetUploadButton() {
  screen_->showUploadButton(kIdleLine, "", 0);
}

void Upload::cancelUploadHandler() {
  if (!job_ || !job_->uploader->cancelUpload()) return;
  uploading = false;
  if (!screen_) return;
  screen_->showUploadingMask(false);
  resetUploadButton();
  screen_->showFeedback("Upload cancelled by user");
}

void Upload::clearForm() {
  currentTitle.clear();
  currentTags.clear();
  currentCat.clear();
  currentDesc.clear();
  currentVideoID.clear();
  uploading = false;
  if (job_) job_->left = true;
}

}  // namespace kadrel
