#include "upload/YouTubeUploader.h"

#include <memory>

namespace kadrel {

namespace {

std::string joined(const std::vector<std::string>& keywords) {
  std::string text;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i) text += ',';
    text += keywords[i];
  }
  return text;
}

}  // namespace

YouTubeUploader::YouTubeUploader(EventLoop& loop, HttpClient& http, Addresses addresses,
                                 std::string user, std::string password)
    : loop_(loop),
      http_(http),
      addresses_(std::move(addresses)),
      user_(std::move(user)),
      password_(std::move(password)),
      service_(loop, http, addresses_.endpoint) {}

void YouTubeUploader::addListener(std::function<void(const YouTubeEvent&)> listener) {
  listeners_.push_back(std::move(listener));
}

void YouTubeUploader::emit(const YouTubeEvent& event) {
  // A listener may add another; the copy keeps the loop safe.
  const auto listeners = listeners_;
  for (const auto& listener : listeners) listener(event);
}

void YouTubeUploader::loadVideo(const std::filesystem::path& videoFile, std::string title,
                                std::string description, std::string category,
                                std::vector<std::string> keywords, std::uint64_t pieceBytes) {
  if (started_) return;
  videoFile_ = videoFile;
  title_ = std::move(title);
  description_ = std::move(description);
  category_ = std::move(category);
  keywords_ = std::move(keywords);
  started_ = true;
  emit(YouTubeEvent::FileLoading{});
  // The account must not travel in the clear: refuse before a single byte is sent.
  if (std::string refusal = YouTubeService::credentialsRefusal(addresses_.endpoint);
      !refusal.empty()) {
    loop_.post(lifetime_.guard([this, refusal = std::move(refusal)] {
      emit(YouTubeEvent::YouTubeFault{{YouTubeService::kRefusedCode, refusal, {}}});
    }));
    return;
  }
  auto work = std::make_shared<BackgroundWork>(loop_);
  reader_.run([work, file = videoFile_, pieceBytes, watch = lifetime_.watch(), this] {
    Result<VideoPieces> pieces = VideoPieces::open(file, pieceBytes);
    work->finish([watch, this, pieces = std::move(pieces)]() mutable {
      if (watch.alive()) opened(std::move(pieces));
    });
  });
}

void YouTubeUploader::opened(Result<VideoPieces> pieces) {
  if (cancelled_) return;
  if (!pieces) {
    emit(YouTubeEvent::IoError{HttpClient::kBodyUnavailable, pieces.error()});
    return;
  }
  pieces_ = std::move(*pieces);
  emit(YouTubeEvent::FileLoaded{pieces_->count()});
  index_ = 0;
  sendPiece();
}

void YouTubeUploader::sendPiece() {
  HttpRequest request =
      HttpRequest::post(addresses_.sendVideoRequest, "text/xml",
                        [pieces = *pieces_, index = index_]() { return pieces.read(index); });
  request.query = {{"name", videoFile_.filename().string()}, {"newfile", index_ == 0 ? "1" : "0"}};
  http_.send(std::move(request),
             lifetime_.guard([this](HttpAnswer answer) { pieceDone(std::move(answer)); }));
}

void YouTubeUploader::pieceDone(HttpAnswer answer) {
  if (cancelled_) return;
  if (!answer.delivered) {
    emit(YouTubeEvent::IoError{answer.errorCode, std::move(answer.reason)});
    return;
  }
  const int total = pieces_->count();
  if (index_ < total) {
    ++index_;
    emit(YouTubeEvent::PieceUploaded{index_, total});
    if (!cancelled_) sendPiece();
    return;
  }
  emit(YouTubeEvent::FileUploaded{});
  // The publishing call follows the closing answer in the same step: a cancel from now on
  // leaves it running, and its answer still comes.
  publish(answer.body);
}

void YouTubeUploader::publish(const std::string& serverName) {
  const std::string name = videoFile_.filename().string();
  const auto dot = name.rfind('.');
  YouTubeService::Publication publication{
      kTmpServerDir + serverName,
      serverName,
      "video/" + (dot == std::string::npos ? name : name.substr(dot + 1)),
      title_,
      description_,
      category_,
      joined(keywords_)};
  publishing_ = true;
  service_.sendYouTube(user_, password_, publication,
                       lifetime_.guard([this](const AmfValue& result) {
                         publishing_ = false;
                         emit(YouTubeEvent::YouTubeResult{result});
                       }),
                       lifetime_.guard([this](const RemotingFault& fault) {
                         publishing_ = false;
                         emit(YouTubeEvent::YouTubeFault{fault});
                       }));
}

bool YouTubeUploader::cancelUpload() {
  if (!started_) return false;
  cancelled_ = true;
  return true;
}

}  // namespace kadrel
