#pragma once

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

// The one function the HTTP plugin exports: a new HTTP client posting its answers to loop. The
// caller owns the client and deletes it through its virtual destructor.
extern "C" kadrel::HttpClient* kadrel_make_http_client(kadrel::EventLoop* loop);

namespace kadrel {

// HTTP runs on libcurl and its TLS libraries, which live in a plugin of their own: only a program
// that talks to a server maps them, and then only once it sends its first request.
struct HttpClientPlugin {
  static constexpr PluginKind kKind{
      "kadrel-http-curl.so", "kadrel_make_http_client",
      trMark("The HTTP plugin {1} cannot be loaded: {2}"),
      trMark("{1} is no HTTP plugin of this version"),
      trMark("HTTP support is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};
};

}  // namespace kadrel
