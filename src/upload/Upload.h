#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/Services.h"
#include "platform/Translation.h"
#include "platform/WeakRef.h"
#include "upload/UploadListener.h"
#include "upload/YouTubeEvent.h"

namespace kadrel {

class YouTubeService;
class YouTubeUploader;

// The upload controller: checks the account with the gateway, remembers it when asked, holds
// the upload form while the user visits the category picker, runs one upload at a time and
// writes the result into the video's descriptor (on a worker). It reports to the listener that
// follows it; an upload whose screen was left goes on and ends with a notice.
class Upload {
 public:
  // Makes a settings document the one in effect and writes it to settings.xml: fails at once
  // when it cannot take the document, and later, through saved, when the file could not.
  using SettingsSaver = std::function<Status(const std::string& text,
                                             std::function<void(const Status& saved)> saved)>;

  static constexpr std::uint64_t kPieceBytes = 100000;
  // The protected store's entry that holds a remembered password.
  static constexpr const char* kPasswordEntry = "youtubePassword";
  static constexpr double kToastMs = 4000;
  // The feedback after an accepted login whose password was to be remembered and could not be.
  static constexpr const char* kNotRememberedText =
      trMark("Login accepted, but the password cannot be remembered on this computer");
  // How a running upload reads before its first piece is through.
  static constexpr const char* kUploadingLine = trMark("Uploading ...");
  // How it reads after sent of total pieces: "Uploading ...42%".
  static std::string uploadingLine(int sent, int total);

  Upload(Services& services, SettingsSaver saveSettings);
  ~Upload();
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;

  // The watch page of an uploaded video.
  std::string watchAddress(const std::string& videoId) const;

  // The listener that the reports go to from now on (the upload screen while it is active).
  void listen(WeakRef<UploadListener> listener);
  // Stops the reports to listener, when it is the one that follows.
  void unlisten(const UploadListener& listener);

  // What the user is to hear that no listener shows: settings that could not be saved, and how
  // an upload whose screen was left ended. Empty: nobody is told.
  std::function<void(const std::string& message)> onNotice;

  // What an accepted login does to the account the app remembers (settings and keyring).
  enum class Remembering {
    // Remembers this account: its user name in the settings, its password in the keyring.
    Remember,
    // Remembers no password: the settings keep the user name, the keyring entry goes.
    Forget,
    // Changes nothing that is remembered.
    LeaveAsIs,
  };

  // Asks the gateway whether the account is valid; on acceptance keeps it for this run.
  void checkLogin(const std::string& username, const std::string& password,
                  Remembering remembering = Remembering::Forget);
  // Uploads the video with the form's committed values. Call with a login accepted.
  void uploadTempServer(const std::filesystem::path& videoRef);
  // Stops the upload when the uploader lets it.
  void cancelUploadHandler();
  // Leaving the upload screen: forgets the form; a running upload goes on by itself.
  void clearForm();

  // True while the descriptor of a published video is being written.
  bool recording() const { return recording_ > 0; }
  // done runs on the loop once no descriptor is being written; at once when none is.
  void whenRecorded(std::function<void()> done);

  bool logged = false;
  bool uploading = false;
  std::string currentTitle;
  std::string currentTags;
  // Empty, or [category code, category label].
  std::vector<std::string> currentCat;
  std::string currentDesc;
  std::string currentVideoID;

 private:
  // One upload, the form values it was started with, and its uploader.
  struct Job {
    std::filesystem::path video;
    std::string title;
    std::string description;
    std::string category;
    std::string tags;
    // The screen it was started from has been left, or another upload has replaced it: it
    // ends with a toast.
    bool left = false;
    std::unique_ptr<YouTubeUploader> uploader;
    // Its descriptor is being written: it is kept until it is.
    bool recording = false;
  };

  HttpClient* http();
  void loginFailed(const RemotingFault& fault);
  void loginAnswered(const AmfValue& result, const std::string& username,
                     const std::string& password, Remembering remembering);
  void rememberAccount(const std::string& username, const std::string& password,
                       Remembering remembering);
  void rememberPassword(const std::string& password, Remembering remembering);
  // A job whose publishing call still has to answer is kept until it does.
  void setAsideCurrentJob();
  // One handler per event type: a type without one does not compile.
  void uploaderEvent(Job& job, const YouTubeEvent::FileLoading&) {}
  void uploaderEvent(Job& job, const YouTubeEvent::FileLoaded&) {}
  void uploaderEvent(Job& job, const YouTubeEvent::PieceUploaded& progress);
  void uploaderEvent(Job& job, const YouTubeEvent::FileUploaded&);
  void uploaderEvent(Job& job, const YouTubeEvent::YouTubeResult& result);
  void uploaderEvent(Job& job, const YouTubeEvent::YouTubeFault& fault);
  void uploaderEvent(Job& job, const YouTubeEvent::IoError& failure);
  void published(Job& job, const std::string& videoId);
  void recorded(Job& job, const std::string& videoId, XmlRecord descriptor, const Status& written);
  void uploadFailed(const Job& job, const std::string& message);
  void answered(Job& job);
  void notice(const std::string& message) const;
  // The listener while it follows the job's form, or nothing.
  UploadListener* listenerOf(const Job& job) const;

  Services& services_;
  SettingsSaver saveSettings_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<YouTubeService> loginService_;
  std::string username_;
  std::string password_;
  std::unique_ptr<Job> job_;
  // Replaced jobs whose publishing call has not answered yet or whose descriptor is being written.
  std::vector<std::unique_ptr<Job>> setAside_;
  WeakRef<UploadListener> listener_;
  int recording_ = 0;
  std::vector<std::function<void()>> whenRecorded_;
  // Last: late answers find the controller gone before anything else of it goes.
  Lifetime lifetime_;
};

}  // namespace kadrel
