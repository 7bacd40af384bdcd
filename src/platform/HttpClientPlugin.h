#pragma once

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/PluginLibrary.h"

// The one function the HTTP plugin exports: a new HTTP client posting its answers to loop. The
// caller owns the client and deletes it through its virtual destructor.
extern "C" kadrel::HttpClient* kadrel_make_http_client(kadrel::EventLoop* loop);

namespace kadrel {

// HTTP runs on libcurl and its TLS libraries, which live in a plugin of their own: only a program
// that talks to a server maps them, and then only once it sends its first request.
struct HttpClientPlugin {
  static constexpr PluginKind kKind{"kadrel-http-curl.so", "kadrel_make_http_client", "HTTP plugin",
                                    "HTTP support"};
};

}  // namespace kadrel
