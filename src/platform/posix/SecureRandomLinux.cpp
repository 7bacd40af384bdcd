#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/SecureRandom.h"

namespace kadrel {

Status secureRandomBytes(std::uint8_t* bytes, std::size_t count) {
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return Status::failure(std::string("The system's random source cannot be read: ") +
                             std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace kadrel
