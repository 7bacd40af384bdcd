#pragma once

#include <filesystem>
#include <string>

namespace kadrel::cli {

// What stands at path when it is something other than a regular file: "a folder", "a device",
// "a FIFO", "a socket"; empty when it is a regular file (or a link to one) or nothing is there.
std::string nonFileKind(const std::filesystem::path& path);

}  // namespace kadrel::cli
