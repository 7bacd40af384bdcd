#pragma once

#include <array>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "format/AmfValue.h"
#include "platform/Remoting.h"

namespace kadrel {

// What an upload reports, in this order: fileLoading, fileLoaded, pieceUploaded (once per
// request that another follows), fileUploaded, then youTubeResult or youTubeFault; or ioError
// wherever the chain breaks. Each type has a payload type of its own, so a listener visits the
// payload and a wrong reading does not compile.
struct YouTubeEvent {
  static constexpr const char* FILE_LOADING = "fileLoading";
  static constexpr const char* FILE_LOADED = "fileLoaded";
  static constexpr const char* PIECE_UPLOADED = "pieceUploaded";
  static constexpr const char* FILE_UPLOADED = "fileUploaded";
  static constexpr const char* YOUTUBE_RESULT = "youTubeResult";
  static constexpr const char* YOUTUBE_FAULT = "youTubeFault";
  static constexpr const char* IO_ERROR = "ioError";

  struct FileLoading {};
  struct FileLoaded {
    int pieces = 0;
  };
  // Pieces sent so far, pieces in all.
  struct PieceUploaded {
    int sent = 0;
    int total = 0;
    bool operator==(const PieceUploaded&) const = default;
  };
  struct FileUploaded {};
  // The publishing call's result: the video id.
  struct YouTubeResult {
    AmfValue result;
  };
  struct YouTubeFault {
    RemotingFault fault;
  };
  // The transport's error id (HttpClient) and its reason.
  struct IoError {
    int errorId = 0;
    std::string reason;
  };

  // In the order of the type texts above.
  using Payload = std::variant<FileLoading, FileLoaded, PieceUploaded, FileUploaded, YouTubeResult,
                               YouTubeFault, IoError>;

  template <class Kind>
  requires std::is_constructible_v<Payload, Kind&&> YouTubeEvent(Kind&& payload)
      : _userData(std::forward<Kind>(payload)) {}

  // The type text of the payload: "fileLoading" …
  const char* type() const {
    static constexpr std::array<const char*, std::variant_size_v<Payload>> kTypes = {
        FILE_LOADING,   FILE_LOADED,   PIECE_UPLOADED, FILE_UPLOADED,
        YOUTUBE_RESULT, YOUTUBE_FAULT, IO_ERROR};
    return kTypes[_userData.index()];
  }

  Payload _userData;
};

}  // namespace kadrel
