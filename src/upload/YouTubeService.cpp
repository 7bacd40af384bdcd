#include "upload/YouTubeService.h"

#include <algorithm>
#include <cctype>

#include "platform/Translation.h"

namespace kadrel {

namespace {

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The host of an "http://" address, without user information or port.
std::string hostOf(const std::string& address, std::size_t schemeLength) {
  std::string authority = address.substr(schemeLength);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string::npos) {
    authority = authority.substr(at + 1);
  }
  if (!authority.empty() && authority.front() == '[') {
    return authority.substr(0, authority.find(']') + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal numbers.
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (const char c : host) {
    if (c == '.') {
      ++dots;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

YouTubeService::YouTubeService(EventLoop& loop, HttpClient& http, std::string endpoint)
    : loop_(loop), remoting_(http, std::move(endpoint)) {}

std::string YouTubeService::credentialsRefusal(const std::string& endpoint) {
  const std::string address = lowered(endpoint);
  if (address.rfind("https://", 0) == 0) return {};
  if (address.rfind("http://", 0) == 0 && isLoopback(hostOf(address, 7))) return {};
  return fillIn(tr("The upload server {1} is not reached over https, so the account is not sent to "
                   "it"),
                {endpoint});
}

void YouTubeService::call(const std::string& operation, std::vector<AmfValue> arguments,
                          Remoting::ResultHandler onResult, Remoting::FaultHandler onFault) {
  if (std::string refusal = credentialsRefusal(remoting_.endpoint()); !refusal.empty()) {
    loop_.post([onFault = std::move(onFault), refusal = std::move(refusal)] {
      onFault({kRefusedCode, refusal, {}});
    });
    return;
  }
  remoting_.call("YouTube." + operation, std::move(arguments), std::move(onResult),
                 std::move(onFault));
}

void YouTubeService::checkLogin(const std::string& user, const std::string& password,
                                Remoting::ResultHandler onResult, Remoting::FaultHandler onFault) {
  call("checkLogin", {AmfValue::string(user), AmfValue::string(password)}, std::move(onResult),
       std::move(onFault));
}

void YouTubeService::sendYouTube(const std::string& user, const std::string& password,
                                 const Publication& publication, Remoting::ResultHandler onResult,
                                 Remoting::FaultHandler onFault) {
  call(
      "sendYouTube",
      {AmfValue::string(user), AmfValue::string(password), AmfValue::string(publication.stagedPath),
       AmfValue::string(publication.stagedName), AmfValue::string(publication.fileType),
       AmfValue::string(publication.title), AmfValue::string(publication.description),
       AmfValue::string(publication.category), AmfValue::string(publication.keywords)},
      std::move(onResult), std::move(onFault));
}

}  // namespace kadrel
