#pragma once

#include "platform/Translation.h"

namespace kadrel::cli {

// How long a camera may take to deliver its first picture, and what is said when it does not.
inline constexpr double kFirstPictureMs = 5000;
inline constexpr const char* kNoFirstPicture = trMark("The camera gave no picture within 5 s");

}  // namespace kadrel::cli
