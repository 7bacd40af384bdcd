#pragma once

namespace kadrel {

// The largest side of any picture the application makes or reads: what a Screen Video frame can
// hold (its sizes are 12-bit). Capture resolutions, decoded frames and videos share this limit,
// so a frame that can be captured can always be rendered.
inline constexpr int kLargestPictureSide = 4095;

}  // namespace kadrel
