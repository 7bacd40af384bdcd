#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Lifetime.h"
#include "ui/AppContext.h"
#include "upload/UploadReport.h"

namespace kadrel {

class AmfValue;
class YouTubeService;
class YouTubeUploader;
struct YouTubeEvent;

// The upload controller: checks the account with the gateway, remembers it when asked, holds
// the upload form while the user visits the category picker, runs one upload at a time, writes
// the result into the video's descriptor and opens the share screen. It reports into the upload
// screen attached to it; an upload whose screen was left goes on and ends with a toast.
class Upload {
 public:
  // Writes a settings document to settings.xml and makes it the one in effect.
  using SettingsSaver = std::function<Status(const std::string& text)>;

  static constexpr std::uint64_t kPieceBytes = 100000;
  // The protected store's entry that holds a remembered password.
  static constexpr const char* kPasswordEntry = "youtubePassword";
  static constexpr double kToastMs = 4000;

  Upload(AppContext& context, SettingsSaver saveSettings);
  ~Upload();
  Upload(const Upload&) = delete;
  Upload& operator=(const Upload&) = delete;

  // The watch page of an uploaded video.
  std::string watchAddress(const std::string& videoId) const;

  // The upload screen that is active, or nullptr when it goes.
  void attach(UploadReport* screen);

  // Asks the gateway whether the account is valid; on acceptance keeps it for this run and
  // remembers it (storeAccount) or forgets a remembered one.
  void checkLogin(const std::string& username, const std::string& password,
                  bool storeAccount = false);
  // Uploads the video with the form's committed values. Call with a login accepted.
  void uploadTempServer(const std::filesystem::path& videoRef);
  // Stops the upload when the uploader lets it, and resets the screen.
  void cancelUploadHandler();
  // Leaving the upload screen: forgets the form; a running upload goes on by itself.
  void clearForm();

  bool logged = false;
  bool uploading = false;
  std::string currentTitle;
  std::string currentTags;
  // Empty, or [category code, category label].
  std::vector<std::string> currentCat;
  std::string currentDesc;
  std::string currentVideoID;

 private:
  // One upload and the form values it was started with.
  struct Job {
    std::filesystem::path video;
    std::string title;
    std::string description;
    std::string category;
    std::string tags;
    // The screen it was started from has been left: it ends with a toast.
    bool left = false;
  };

  HttpClient* http();
  void loginAnswered(const AmfValue& result, const std::string& username,
                     const std::string& password, bool storeAccount);
  void rememberPassword(const std::string& password, bool storeAccount);
  void uploaderEvent(const YouTubeEvent& event);
  void published(const std::string& videoId);
  void uploadFailed(const std::string& message);
  void resetUploadButton();
  // The attached screen while it shows the current form, or nothing.
  UploadReport* screen() const;
  void tell(const std::string& text);

  AppContext& context_;
  SettingsSaver saveSettings_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<YouTubeService> loginService_;
  std::string username_;
  std::string password_;
  std::unique_ptr<YouTubeUploader> uploader_;
  std::optional<Job> job_;
  UploadReport* screen_ = nullptr;
  // Last: late answers find the controller gone before anything else of it goes.
  Lifetime lifetime_;
};

}  // namespace kadrel
