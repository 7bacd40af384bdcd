#pragma once

#include <memory>

#include "platform/EventLoop.h"
#include "platform/VideoPlayer.h"

namespace kadrel {

// A player of our FLV videos that decodes through the video plugin, loaded on the player's
// worker when the first file is opened. Loop thread.
std::unique_ptr<VideoPlayer> makeVideoPlayer(EventLoop& loop);

}  // namespace kadrel
