#include "server/ServerExchange.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

namespace kadrel {

std::string ServerExchange::queryValue(const std::string& name) const {
  for (const auto& [key, value] : query_) {
    if (key == name) return value;
  }
  return {};
}

bool ServerExchange::hasQuery(const std::string& name) const {
  for (const auto& pair : query_) {
    if (pair.first == name) return true;
  }
  return false;
}

std::string ServerExchange::header(const std::string& name) const {
  for (const auto& [key, value] : headers_) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

std::string ServerExchange::cookie(const std::string& name) const {
  std::istringstream cookies(header("Cookie"));
  std::string cookie;
  while (std::getline(cookies, cookie, ';')) {
    const auto start = cookie.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (cookie.compare(start, name.size() + 1, name + "=") == 0) {
      return cookie.substr(start + name.size() + 1);
    }
  }
  return {};
}

void ServerExchange::answer(ServerAnswer answer) {
  std::lock_guard lock(mutex_);
  if (answered_) {
    if (answer.file >= 0) ::close(answer.file);
    return;
  }
  answered_ = true;
  status_ = answer.status;
  if (answer.status >= 400 && answer.file < 0) {
    reason_ = answer.body.substr(0, std::min<std::size_t>(answer.body.find('\n'), 200));
  }
  answer_ = std::move(answer);
  deliver();
}

std::string ServerExchange::reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

int ServerExchange::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

}  // namespace kadrel
