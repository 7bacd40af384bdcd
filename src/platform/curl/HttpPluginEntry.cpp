// The entry points of the HTTP plugin, the only symbols it exports (HttpPlugin.map).
#include "platform/HttpClientPlugin.h"
#include "platform/ObjectStorePlugin.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/curl/CurlObjectStore.h"

extern "C" kadrel::HttpClient* kadrel_make_http_client(kadrel::EventLoop* loop) {
  return new kadrel::CurlHttpClient(*loop);
}

extern "C" kadrel::ObjectStore* kadrel_make_object_store(
    const kadrel::ObjectStoreAddress* address, const kadrel::ObjectStoreCredentials* credentials) {
  return new kadrel::CurlObjectStore(*address, *credentials);
}
