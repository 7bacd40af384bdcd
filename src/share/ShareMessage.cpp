#include "share/ShareMessage.h"

namespace kadrel {

std::string ShareMessage::about(const std::string& address) {
  return kStart + address;
}

std::string ShareMessage::withAddress(std::string text, const std::string& from,
                                      const std::string& to) {
  if (const auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

}  // namespace kadrel
