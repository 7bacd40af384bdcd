/*
 * Takes an account through login and a video through upload, keeping the form values and the state
 * that screens read when they are rebuilt. A login answer stores the account in memory, then in
 * the settings and the keyring. An upload copies the form into a job, starts an uploader and
 * follows its events to a result, a failure or a cancellation. The job's left flag decides where
 * the outcome goes: to the attached screen, or to a toast once the user has left the form. The
 * public uploading flag and currentVideoID together tell a screen whether the form is idle,
 * running or published.
 */
#include "upload/Upload.h"

#include "media/VideoList.h"
#include "settings/Settings.h"
#include "ui/thrownMessage.h"
#include "upload/YouTubeService.h"
#include "upload/YouTubeUploader.h"

namespace kadrel {

namespace {

constexpr const char* kIdleLine = "Upload to YouTube";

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

// The gateway's addresses: the upload server + "upload/sendVideo.php" and + "upload/gateway.php".
YouTubeUploader::Addresses gatewayAddresses(const Config& config) {
  // The paths are appended with no separator, so the configured server must end in a slash.
  const std::string server = config.get(Config::kUploadServer);
  return {server + "upload/sendVideo.php", server + "upload/gateway.php"};
}

}  // namespace

Upload::Upload(AppContext& context, SettingsSaver saveSettings)
    : context_(context), saveSettings_(std::move(saveSettings)) {}

// Defined here because the header only forward-declares the service and the uploader, and
// unique_ptr needs their full types to delete them.
Upload::~Upload() = default;

std::string Upload::watchAddress(const std::string& videoId) const {
  return context_.config.get(Config::kWatchPage) + "watch?v=" + videoId;
}

void Upload::attach(UploadReport* screen) {
  screen_ = screen;
}

// Creates the client on first use and shares it between login and upload. The result is null where
// the context supplies no factory, so callers must check it. The member is declared before the
// service and the uploader that use it, so it is destroyed after them.
HttpClient* Upload::http() {
  if (!http_ && context_.makeHttpClient) http_ = context_.makeHttpClient(context_.loop);
  return http_.get();
}

// A left job hides even a newly attached screen, so events of the old upload cannot write into a
// fresh form. This lasts until uploadTempServer replaces the job. Login answers use screen_
// directly and are not affected.
UploadReport* Upload::screen() const {
  return job_ && job_->left ? nullptr : screen_;
}

void Upload::tell(const std::string& text) {
  if (UploadReport* shown = screen()) {
    shown->showFeedback(text);
  } else {
    thrownMessage::raise(text, kToastMs, context_.stage);
  }
}

void Upload::checkLogin(const std::string& username, const std::string& password,
                        bool storeAccount) {
  HttpClient* client = http();
  if (!client) {
    if (screen_) screen_->showFeedback("This build of Kadrel cannot reach the upload gateway");
    return;
  }
  if (!loginService_) {
    loginService_ = std::make_unique<YouTubeService>(context_.loop, *client,
                                                     gatewayAddresses(context_.config).endpoint);
  }
  // Both callbacks are guarded by lifetime_, so an answer that arrives after the controller is
  // destroyed does not touch it.
  loginService_->checkLogin(
      username, password,
      lifetime_.guard([this, username, password, storeAccount](const AmfValue& result) {
        loginAnswered(result, username, password, storeAccount);
      }),
      lifetime_.guard([this](const RemotingFault&) {
        if (screen_) {
          screen_->showFeedback("Could not log in, check your account or your connectivity");
        }
      }));
  if (screen_) screen_->showFeedback("Checking credentials with YouTube");
}

void Upload::loginAnswered(const AmfValue& result, const std::string& username,
                           const std::string& password, bool storeAccount) {
  // A refusal returns before anything is stored, so an account accepted earlier stays in use.
  if (!result.truthy()) {
    if (screen_) screen_->showFeedback("The account was not accepted");
    return;
  }
  username_ = username;
  password_ = password;
  // Works on its own record, so the settings in effect change only through saveSettings_. Without
  // loaded settings it starts from the defaults, whose text must parse because the result is
  // dereferenced unchecked.
  XmlRecord settings =
      context_.settings ? *context_.settings : *XmlRecord::parse(Settings::defaultText());
  settings.setValue("storeAccount", storeAccount ? "yes" : "no");
  settings.setValue("youtube/username", username);
  // The password lives only in the protected store.
  settings.setValue("youtube/password", "");
  const Status saved = saveSettings_(settings.toString());
  // Set even when saving failed: the login holds for this run, and the save error is shown
  // separately as a toast.
  logged = true;
  if (screen_) {
    // The state change clears the feedback line, so it has to come before the new message.
    screen_->showInfoState();
    screen_->showFeedback("Login accepted");
  }
  if (!saved.ok()) thrownMessage::raise(saved.error(), kToastMs, context_.stage);
  rememberPassword(password, storeAccount);
}

void Upload::rememberPassword(const std::string& password, bool storeAccount) {
  const auto notRemembered = [this](const std::string& reason) {
    if (screen_) {
      screen_->showFeedback("Login accepted; the password is not remembered: " + reason);
    }
  };
  Credentials* store = context_.credentials.get();
  // Without a keyring a login still succeeds; the user is told only if remembering was asked for.
  if (!store) {
    if (storeAccount) notRemembered("there is no keyring to keep it in");
    return;
  }
  if (storeAccount) {
    store->store(kPasswordEntry, password, lifetime_.guard([notRemembered](Status stored) {
      if (!stored.ok()) notRemembered(stored.error());
    }));
  } else {
    // Where no keyring runs there is nothing to remove.
    store->remove(kPasswordEntry, [](Status removed) { removed.ignoreFailure(); });
  }
}

void Upload::uploadTempServer(const std::filesystem::path& videoRef) {
  HttpClient* client = http();
  if (!client) {
    if (screen_) screen_->showFeedback("This build of Kadrel cannot reach the upload gateway");
    return;
  }
  uploader_ = std::make_unique<YouTubeUploader>(
      context_.loop, *client, gatewayAddresses(context_.config), username_, password_);
  uploading = true;
  job_.reset();
  if (screen_) {
    screen_->showUploadingMask(true);
    // Commits the field being edited before the form is read below.
    screen_->clearFocus();
  }
  // The job takes copies, so clearing the form later does not change what is written to the
  // descriptor. The category is the code, the first of the pair, or empty when none was chosen.
  // The fresh left flag lets screen() return the attached screen again.
  job_ = Job{videoRef,    currentTitle,
             currentDesc, currentCat.empty() ? std::string() : currentCat.front(),
             currentTags, false};
  if (screen_) {
    screen_->showUploadButton("Uploading ...", "", 0);
    screen_->showFeedback("Uploading to YouTube ...");
  }
  // Listening begins before loadVideo, so events raised during the call are received too.
  uploader_->addListener([this](const YouTubeEvent& event) { uploaderEvent(event); });
  uploader_->loadVideo(videoRef, job_->title, job_->description, job_->category,
                       keywordsOf(job_->tags), kPieceBytes);
}

void Upload::uploaderEvent(const YouTubeEvent& event) {
  UploadReport* shown = screen();
  if (event.type == YouTubeEvent::PIECE_UPLOADED) {
    const auto& progress = std::get<YouTubeEvent::Progress>(event._userData);
    // A total of zero would divide by zero in the percentage. With 250000 sent of 1000000, the
    // button shows 25 per cent and the bar is filled to 0.25.
    if (!shown || progress.total == 0) return;
    shown->showUploadButton(
        "Uploading ..." + std::to_string(progress.sent * 100 / progress.total) + "%",
        "Click to cancel", static_cast<double>(progress.sent) / progress.total);
  } else if (event.type == YouTubeEvent::FILE_UPLOADED) {
    // The upload is not finished yet: a result or a fault event still decides how it ends.
    if (shown) shown->showFeedback("Upload complete, getting response from YouTube");
  } else if (event.type == YouTubeEvent::YOUTUBE_RESULT) {
    published(std::get<AmfValue>(event._userData).text());
  } else if (event.type == YouTubeEvent::YOUTUBE_FAULT) {
    uploadFailed("An error ocurred, try again later");
  } else if (event.type == YouTubeEvent::IO_ERROR) {
    // A transport failure leaves the screen as it is, so a tap cancels; a video that cannot be
    // read ends the upload.
    const auto& failure = std::get<YouTubeEvent::TransportFailure>(event._userData);
    if (failure.errorId == HttpClient::kBodyUnavailable) {
      uploadFailed("The video could not be read: " + failure.reason);
    } else if (shown) {
      shown->showTransportFailure(failure.reason);
    }
  }
}

void Upload::published(const std::string& videoId) {
  // Relies on job_ being set, which uploadTempServer does before it starts the uploader.
  const Job job = *job_;
  const auto path = descriptorPathOf(job.video);
  // A missing or unreadable descriptor is replaced by a new one. A readable one keeps its other
  // values and gets the upload details set in it.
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
  // The video is already published at this point, so a failed write does not end the method; its
  // error is appended to the success message.
  const Status written = VideoList::writeDescriptor(context_.files, path, descriptor);
  const std::string done = "Upload complete - Video ID is " + videoId;
  UploadReport* shown = screen();
  if (!shown) {
    // The library offers Share for it from the descriptor.
    thrownMessage::raise(written.ok() ? done : done + "; " + written.error(), kToastMs,
                         context_.stage);
    return;
  }
  // uploading stays true here on purpose of the pair: true with an id means published, and the
  // upload button then opens the watch page instead of cancelling.
  currentVideoID = videoId;
  shown->showUploadingMask(false);
  shown->showUploadButton("File Uploaded", "", 1);
  shown->showFeedback(written.ok() ? done : done + "; " + written.error());
  ScreenData data;
  data.xmlInfo = std::make_shared<XmlRecord>(std::move(descriptor));
  context_.nav.push("ShareView", std::move(data));
}

void Upload::uploadFailed(const std::string& message) {
  // For a left job the uploading flag is not touched, since clearForm has already reset it and it
  // now describes the next form.
  if (job_ && job_->left) {
    thrownMessage::raise(message, kToastMs, context_.stage);
    return;
  }
  uploading = false;
  if (!screen_) return;
  screen_->showFeedback(message);
  screen_->showUploadingMask(false);
  resetUploadButton();
}

// Callers must have checked screen_ first.
void Upload::resetUploadButton() {
  screen_->showUploadButton(kIdleLine, "", 0);
}

void Upload::cancelUploadHandler() {
  // Nothing changes when there is no uploader or when it declines to cancel; the upload then ends
  // through its own events.
  if (!uploader_ || !uploader_->cancelUpload()) return;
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
  // The job itself is kept, because published() still needs its values. The login is kept as well,
  // so the next upload screen opens directly on the form.
  if (job_) job_->left = true;
}

}  // namespace kadrel
