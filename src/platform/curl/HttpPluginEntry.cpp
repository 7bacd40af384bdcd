// The entry point of the HTTP plugin, the only symbol it exports (HttpPlugin.map).
#include "platform/HttpClientPlugin.h"
#include "platform/curl/CurlHttpClient.h"

extern "C" kadrel::HttpClient* kadrel_make_http_client(kadrel::EventLoop* loop) {
  return new kadrel::CurlHttpClient(*loop);
}
