#pragma once

#include <cstdint>
#include <optional>

namespace kadrel {

// The memory the system can still give to programs without swapping (MemAvailable of
// /proc/meminfo), in bytes; nothing when the system does not say.
std::optional<std::uint64_t> availableMemoryBytes();

}  // namespace kadrel
