#pragma once

#include <string>
#include <utility>
#include <variant>

#include "platform/AmfValue.h"
#include "platform/Remoting.h"

namespace kadrel {

// What an upload reports, in this order: fileLoading, fileLoaded, pieceUploaded (once per
// request that another follows), fileUploaded, then youTubeResult or youTubeFault; or ioError
// wherever the chain breaks.
struct YouTubeEvent {
  static constexpr const char* FILE_LOADING = "fileLoading";
  static constexpr const char* FILE_LOADED = "fileLoaded";
  static constexpr const char* PIECE_UPLOADED = "pieceUploaded";
  static constexpr const char* FILE_UPLOADED = "fileUploaded";
  static constexpr const char* YOUTUBE_RESULT = "youTubeResult";
  static constexpr const char* YOUTUBE_FAULT = "youTubeFault";
  static constexpr const char* IO_ERROR = "ioError";

  // pieceUploaded: pieces sent so far, pieces in all.
  struct Progress {
    int sent = 0;
    int total = 0;
    bool operator==(const Progress&) const = default;
  };
  // ioError: the transport's error id (HttpClient) and its reason.
  struct TransportFailure {
    int errorId = 0;
    std::string reason;
  };
  // fileLoaded: the number of pieces; youTubeResult: the call's result (the video id);
  // youTubeFault: the remote call's fault.
  using Payload =
      std::variant<std::monostate, int, Progress, AmfValue, RemotingFault, TransportFailure>;

  explicit YouTubeEvent(std::string type, Payload payload = {})
      : type(std::move(type)), _userData(std::move(payload)) {}

  std::string type;
  Payload _userData;
};

}  // namespace kadrel
