#include "platform/PluginHttpClient.h"

#include <memory>

#include "platform/HttpClientPlugin.h"

namespace kadrel {

PluginHttpClient::PluginHttpClient(EventLoop& loop,
                                   std::vector<std::filesystem::path> pluginFolders)
    : client_(
          loop, HttpClientPlugin::kKind,
          [&loop](void* entry) {
            return std::unique_ptr<HttpClient>(
                reinterpret_cast<decltype(&kadrel_make_http_client)>(entry)(&loop));
          },
          std::move(pluginFolders)) {}

void PluginHttpClient::send(HttpRequest request, Done done) {
  client_.use(
      [request = std::move(request), done = std::move(done)](Result<HttpClient*> client) mutable {
        if (!client) return done(HttpAnswer::failure(kPluginMissing, client.error()));
        (*client)->send(std::move(request), std::move(done));
      });
}

}  // namespace kadrel
