#pragma once

#include <cstddef>

namespace kadrel {

// The width that a help written to fd is wrapped to: COLUMNS when it holds a width, else the
// width of the terminal that fd is, else 80.
[[nodiscard]] std::size_t terminalWidth(int fd);

}  // namespace kadrel
