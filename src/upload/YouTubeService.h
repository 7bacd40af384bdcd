#pragma once

#include <string>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/Remoting.h"

namespace kadrel {

// The gateway's remote service "YouTube" and its two operations. The account's name and
// password travel only to a gateway reached over https, or over http on this machine; any other
// endpoint answers every call with a fault and nothing is sent.
class YouTubeService {
 public:
  static constexpr const char* kRefusedCode = "Kadrel.Gateway.Insecure";

  // loop and http outlive the service; endpoint is the gateway's "upload/gateway.php" address.
  YouTubeService(EventLoop& loop, HttpClient& http, std::string endpoint);

  // Whether the account is valid: the result is true for an accepted account; a refusal is a
  // false or empty result, or a fault.
  void checkLogin(const std::string& user, const std::string& password,
                  Remoting::ResultHandler onResult, Remoting::FaultHandler onFault);
  // Publishes a staged file; the result is the new video's id.
  struct Publication {
    std::string stagedPath;
    std::string stagedName;
    std::string fileType;
    std::string title;
    std::string description;
    std::string category;
    std::string keywords;
  };
  void sendYouTube(const std::string& user, const std::string& password,
                   const Publication& publication, Remoting::ResultHandler onResult,
                   Remoting::FaultHandler onFault);

  // Why credentials may not go to endpoint, or empty when they may.
  static std::string credentialsRefusal(const std::string& endpoint);

 private:
  void call(const std::string& operation, std::vector<AmfValue> arguments,
            Remoting::ResultHandler onResult, Remoting::FaultHandler onFault);

  EventLoop& loop_;
  Remoting remoting_;
};

}  // namespace kadrel
