#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"
#include "upload/VideoPieces.h"
#include "upload/YouTubeEvent.h"
#include "upload/YouTubeService.h"

namespace kadrel {

// Sends one video to the gateway: its pieces one after the other ("newfile=1" with the first,
// "newfile=0" after), then an empty closing request whose answer is the name under which the
// gateway staged the file, then the publishing call. All on the loop thread; reports through
// YouTubeEvent. One uploader serves one upload.
class YouTubeUploader {
 public:
  static constexpr std::uint64_t kDefaultPieceBytes = 1024000;
  // The gateway's staging folder, as the publishing call names it.
  static constexpr const char* kTmpServerDir = "tmp/";

  // Where the gateway takes pieces (its "upload/sendVideo.php") and calls ("upload/gateway.php").
  struct Addresses {
    std::string sendVideoRequest;
    std::string endpoint;
  };

  // loop and http outlive the uploader.
  YouTubeUploader(EventLoop& loop, HttpClient& http, Addresses addresses, std::string user,
                  std::string password);
  YouTubeUploader(const YouTubeUploader&) = delete;
  YouTubeUploader& operator=(const YouTubeUploader&) = delete;

  void addListener(std::function<void(const YouTubeEvent&)> listener);

  // Starts the upload; call once. Everything after comes as events.
  void loadVideo(const std::filesystem::path& videoFile, std::string title, std::string description,
                 std::string category, std::vector<std::string> keywords,
                 std::uint64_t pieceBytes = kDefaultPieceBytes);

  // Stops the chain: no further piece, closing request or publishing call. True once loadVideo
  // has been called (a publishing call already made still answers); false before.
  bool cancelUpload();
  // The publishing call has been made and its answer has not come yet.
  bool awaitsPublishingAnswer() const { return publishing_; }

 private:
  void emit(const YouTubeEvent& event);
  void opened(Result<VideoPieces> pieces);
  void sendPiece();
  void pieceDone(HttpAnswer answer);
  void publish(const std::string& serverName);

  EventLoop& loop_;
  HttpClient& http_;
  Addresses addresses_;
  std::string user_;
  std::string password_;
  YouTubeService service_;
  std::vector<std::function<void(const YouTubeEvent&)>> listeners_;

  std::filesystem::path videoFile_;
  std::string title_;
  std::string description_;
  std::string category_;
  std::vector<std::string> keywords_;
  std::optional<VideoPieces> pieces_;
  int index_ = 0;
  bool started_ = false;
  bool cancelled_ = false;
  bool publishing_ = false;

  Worker reader_;
  // Last: late answers find the uploader gone before anything else of it goes.
  Lifetime lifetime_;
};

}  // namespace kadrel
