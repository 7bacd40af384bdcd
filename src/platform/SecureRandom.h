#pragma once

#include <cstddef>
#include <cstdint>

#include "format/Status.h"

namespace kadrel {

// Fills bytes from the operating system's random source, which is fit for secrets and nonces;
// fails, saying why, only when that source cannot be read. Any thread.
Status secureRandomBytes(std::uint8_t* bytes, std::size_t count);

}  // namespace kadrel
