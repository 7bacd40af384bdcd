#include "upload/Upload.h"

#include <algorithm>
#include <utility>

#include "media/VideoList.h"
#include "platform/WorkerPool.h"
#include "settings/Settings.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

namespace kadrel {

namespace {

constexpr const char* kNoGatewayText =
    trMark("This build of Kadrel cannot reach the upload gateway");
constexpr const char* kFailedText = trMark("An error ocurred, try again later");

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

// Splits at commas and keeps spaces and empty pieces: "cats, dogs" gives "cats" and " dogs", and
// an empty string gives one empty keyword. For the last piece the length computed from npos is
// huge, and substr cuts it to what remains.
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
  // "clip.flv" leads to "clip.xml". Without ".flv" in the name, find returns npos and the whole
  // name is kept, so "clip.mp4" leads to "clip.mp4.xml".
  const std::string name = video.filename().string();
  return video.parent_path() / (name.substr(0, name.find(".flv")) + ".xml");
}

// What an upload puts into the video's descriptor.
struct UploadInfo {
  std::string title;
  std::string description;
  std::string category;
  std::string tags;
  std::string url;
};

// A descriptor written on a worker and how the write went.
struct Recorded {
  XmlRecord descriptor;
  Status written;
};

// Sets the upload's values in the descriptor beside the video, made from the template when
// there is none or it cannot be read, and writes it back. On a worker.
Recorded recordUpload(Files& files, const std::filesystem::path& video, const UploadInfo& info) {
  const auto path = descriptorPathOf(video);
  Result<XmlRecord> existing = files.exists(path)
                                   ? VideoList::readDescriptor(files, path)
                                   : Result<XmlRecord>(Status::failure("no descriptor"));
  XmlRecord descriptor =
      existing ? std::move(*existing) : VideoList::descriptorFor(video.filename().string());
  descriptor.setValue("uploadinfo/method", "youtube");
  descriptor.setValue("uploadinfo/title", info.title);
  descriptor.setValue("uploadinfo/description", info.description);
  descriptor.setValue("uploadinfo/category", info.category);
  descriptor.setValue("uploadinfo/tags", info.tags);
  descriptor.setValue("uploadinfo/url", info.url);
  Status written = VideoList::writeDescriptor(files, path, descriptor);
  return {std::move(descriptor), std::move(written)};
}

// The gateway's addresses: the upload server + "upload/sendVideo.php" and + "upload/gateway.php".
YouTubeUploader::Addresses gatewayAddresses(const Config& config) {
  // The paths are appended with no separator, so the configured server must end in a slash.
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

Upload::Upload(Services& services, SettingsSaver saveSettings)
    : services_(services), saveSettings_(std::move(saveSettings)) {}

// Defined here because the header only forward-declares the service and the uploader, and
// unique_ptr needs their full types to delete them.
Upload::~Upload() = default;

std::string Upload::uploadingLine(int sent, int total) {
  return tr(kUploadingLine) + std::to_string(sent * 100 / total) + "%";
}

std::string Upload::watchAddress(const std::string& videoId) const {
  return watchPageOf(services_.config) + "watch?v=" + videoId;
}

void Upload::listen(WeakRef<UploadListener> listener) {
  listener_ = std::move(listener);
}

void Upload::unlisten(const UploadListener& listener) {
  if (listener_.refersTo(&listener)) listener_.reset();
}

HttpClient* Upload::http() {
  if (!http_ && services_.makeHttpClient) http_ = services_.makeHttpClient(services_.loop);
  return http_.get();
}

UploadListener* Upload::listenerOf(const Job& job) const {
  return job.left ? nullptr : listener_.get();
}

void Upload::notice(const std::string& message) const {
  if (onNotice) onNotice(message);
}

void Upload::checkLogin(const std::string& username, const std::string& password,
                        Remembering remembering) {
  HttpClient* client = http();
  if (!client) {
    if (listener_) listener_->loginFailed(tr(kNoGatewayText), "");
    return;
  }
  if (!loginService_) {
    loginService_ = std::make_unique<YouTubeService>(services_.loop, *client,
                                                     gatewayAddresses(services_.config).endpoint);
  }
  loginService_->checkLogin(
      username, password,
      lifetime_.guard([this, username, password, remembering](const AmfValue& result) {
        loginAnswered(result, username, password, remembering);
      }),
      lifetime_.guard([this](const RemotingFault& fault) { loginFailed(fault); }));
  if (listener_) listener_->loginChecking();
}

void Upload::loginFailed(const RemotingFault& fault) {
  if (!listener_) return;
  // A gateway that may not have the account says why: it was never asked.
  if (fault.code == YouTubeService::kRefusedCode) {
    return listener_->loginFailed(fault.description, "");
  }
  listener_->loginFailed(tr("Could not log in, check your account or your connectivity"),
                         fault.description);
}

void Upload::loginAnswered(const AmfValue& result, const std::string& username,
                           const std::string& password, Remembering remembering) {
  if (!result.truthy()) {
    if (listener_) listener_->loginFailed(tr("The account was not accepted"), "");
    return;
  }
  username_ = username;
  password_ = password;
  logged = true;
  if (listener_) listener_->loginAccepted();
  if (remembering != Remembering::LeaveAsIs) rememberAccount(username, password, remembering);
}

void Upload::rememberAccount(const std::string& username, const std::string& password,
                             Remembering remembering) {
  XmlRecord settings =
      services_.settings ? *services_.settings : *XmlRecord::parse(Settings::defaultText());
  settings.setValue("storeAccount", remembering == Remembering::Remember ? "yes" : "no");
  settings.setValue("youtube/username", username);
  // The password lives only in the protected store.
  settings.setValue("youtube/password", "");
  const auto told = [this](const Status& saved) {
    if (!saved.ok()) notice(saved.error());
  };
  told(saveSettings_(settings.toString(), lifetime_.guard(told)));
  rememberPassword(password, remembering);
}

void Upload::rememberPassword(const std::string& password, Remembering remembering) {
  const auto notRemembered = [this] {
    if (listener_) listener_->passwordNotRemembered();
  };
  Credentials* store = services_.credentials.get();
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
  if (!job_->uploader->awaitsPublishingAnswer() && !job_->recording) {
    job_.reset();
    return;
  }
  job_->left = true;
  setAside_.push_back(std::move(job_));
}

void Upload::uploadTempServer(const std::filesystem::path& videoRef) {
  HttpClient* client = http();
  if (!client) {
    if (listener_) listener_->uploadFailed(tr(kNoGatewayText));
    return;
  }
  setAsideCurrentJob();
  uploading = true;
  // Its listener commits the field being edited before the form is read below.
  if (listener_) listener_->uploadStarted();
  job_ = std::make_unique<Job>(
      Job{videoRef, currentTitle, currentDesc,
          currentCat.empty() ? std::string() : currentCat.front(), currentTags, false,
          std::make_unique<YouTubeUploader>(
              services_.loop, *client, gatewayAddresses(services_.config), username_, password_)});
  Job& job = *job_;
  job.uploader->addListener([this, &job](const YouTubeEvent& event) {
    std::visit([this, &job](const auto& payload) { uploaderEvent(job, payload); }, event._userData);
  });
  job.uploader->loadVideo(videoRef, job.title, job.description, job.category, keywordsOf(job.tags),
                          kPieceBytes);
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent::PieceUploaded& progress) {
  UploadListener* listener = listenerOf(job);
  if (listener && progress.total > 0) listener->piecesSent(progress.sent, progress.total);
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent::FileUploaded&) {
  if (UploadListener* listener = listenerOf(job)) listener->piecesDelivered();
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent::YouTubeResult& result) {
  const std::string id = videoIdOf(result.result);
  if (id.empty()) {
    uploadFailed(job, tr(kFailedText));
    answered(job);
  } else {
    published(job, id);
  }
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent::YouTubeFault& answer) {
  const RemotingFault& fault = answer.fault;
  // A gateway that may not have the account says why: it was never asked.
  uploadFailed(job,
               fault.code == YouTubeService::kRefusedCode ? fault.description : tr(kFailedText));
  answered(job);
}

void Upload::uploaderEvent(Job& job, const YouTubeEvent::IoError& failure) {
  // A transport failure leaves the upload as it is, so a tap cancels; a video that cannot be
  // read ends the upload.
  if (failure.errorId == HttpClient::kBodyUnavailable) {
    uploadFailed(job, tr("The video could not be read: ") + failure.reason);
  } else if (UploadListener* listener = listenerOf(job)) {
    listener->transportFailed(failure.reason);
  }
}

void Upload::answered(Job& job) {
  // Later: the job's uploader is still running this event.
  services_.loop.post(lifetime_.guard([this, done = &job] {
    std::erase_if(setAside_,
                  [done](const std::unique_ptr<Job>& kept) { return kept.get() == done; });
  }));
}

void Upload::published(Job& job, const std::string& videoId) {
  job.recording = true;
  ++recording_;
  UploadInfo info{job.title, job.description, job.category, job.tags, watchAddress(videoId)};
  auto work = std::make_shared<BackgroundWork>(services_.loop);
  services_.workers->run([&files = services_.files, video = job.video, info = std::move(info), work,
                          done = lifetime_.guard([this, &job, videoId](Recorded& result) {
                            recorded(job, videoId, std::move(result.descriptor), result.written);
                          })]() mutable {
    auto result = std::make_shared<Recorded>(recordUpload(files, video, info));
    work->finish([done = std::move(done), result]() mutable { done(*result); });
  });
}

void Upload::recorded(Job& job, const std::string& videoId, XmlRecord descriptor,
                      const Status& written) {
  job.recording = false;
  const std::string done = tr("Upload complete - Video ID is ") + videoId;
  const std::string message = written.ok() ? done : done + "; " + written.error();
  if (UploadListener* listener = listenerOf(job)) {
    currentVideoID = videoId;
    listener->published({videoId, std::make_shared<XmlRecord>(std::move(descriptor)), message});
  } else {
    // The library offers Share for it from the descriptor.
    notice(message);
  }
  answered(job);
  if (--recording_ > 0) return;
  for (auto& fn : std::exchange(whenRecorded_, {})) fn();
}

void Upload::whenRecorded(std::function<void()> done) {
  if (!recording()) return done();
  whenRecorded_.push_back(std::move(done));
}

void Upload::uploadFailed(const Job& job, const std::string& message) {
  if (job.left) {
    notice(message);
    return;
  }
  uploading = false;
  if (listener_) listener_->uploadFailed(message);
}

void Upload::cancelUploadHandler() {
  if (!job_ || !job_->uploader->cancelUpload()) return;
  uploading = false;
  if (listener_) listener_->uploadCancelled();
}

void Upload::clearForm() {
  currentTitle.clear();
  currentTags.clear();
  currentCat.clear();
  currentDesc.clear();
  currentVideoID.clear();
  uploading = false;
  // The job itself is kept, because published() still needs its values. The login is kept as well,
  // so the next upload screen opens directly on the form.
  if (job_) job_->left = true;
}

}  // namespace kadrel
