#pragma once

#include "platform/Device.h"
#include "platform/Links.h"
#include "platform/Services.h"
#include "platform/VideoPlayer.h"
#include "platform/WebView.h"
#include "ui/Navigator.h"
#include "ui/Stage.h"

namespace kadrel {

// What a screen reaches: the engines' services, and the display with its navigator, the running
// application, links, video players and web views. Made once by the front end.
struct AppContext : Services {
  Stage& stage;
  Navigator& nav;
  Device& nativeApp;
  Links& links;
  // Makes the player of a video screen; each screen owns the one it makes.
  VideoPlayerFactory makeVideoPlayer = {};
  // Makes the sign-in web view; empty (or making nothing) where this computer cannot show one.
  WebViewFactory makeWebView = {};
};

}  // namespace kadrel
