#pragma once

#include <filesystem>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/HttpClient.h"
#include "platform/PluginObject.h"

namespace kadrel {

// The HTTP client of the HTTP plugin, loaded when the first request is sent. Requests sent
// while it loads go out once it is there; where it cannot be loaded, every request ends as a
// transport failure with kPluginMissing and the loader's reason. Loop thread only.
class PluginHttpClient final : public HttpClient {
 public:
  explicit PluginHttpClient(EventLoop& loop, std::vector<std::filesystem::path> pluginFolders =
                                                 PluginLibrary::searchFolders());

  void send(HttpRequest request, Done done) override;

 private:
  PluginObject<HttpClient> client_;
};

}  // namespace kadrel
