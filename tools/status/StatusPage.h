#pragma once

#include <string>

#include "status/StatusSnapshot.h"

namespace kadrel::statuspage {

// status.json: the figures of the snapshot, null where a figure is not known or has no limit.
std::string json(const StatusSnapshot& snapshot);
// The page: the latest frame and the figures, reloading itself once per interval. The token
// goes into the addresses of the page and the frame.
std::string html(const StatusSnapshot& snapshot, const std::string& token);

}  // namespace kadrel::statuspage
