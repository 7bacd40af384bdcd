#pragma once

#include <filesystem>
#include <string_view>

#include "format/Result.h"

namespace kadrel::cli {

// The frames of a capture that capture --mirror copied to an object store, brought back into
// folder (which must exist) for a render, each written whole through OutputFile and read from
// the store as it arrives. address is the mirror's s3:// address, or that of one capture folder
// in it (s3://BUCKET/PREFIX/tempCaptured_N?endpoint=…); the keys come from the environment as
// for the mirror. A mirror of several captures is refused with their names. Blocks until every
// frame is on disk; how many came back, or the failure.
[[nodiscard]] Result<std::size_t> fetchMirroredFrames(std::string_view address,
                                                      const std::filesystem::path& folder);

}  // namespace kadrel::cli
