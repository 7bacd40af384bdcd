#pragma once

#include "platform/ObjectStore.h"
#include "platform/PluginLibrary.h"

// The HTTP plugin's second export: a new client of the store at address. The caller owns it and
// deletes it through its virtual destructor.
extern "C" kadrel::ObjectStore* kadrel_make_object_store(
    const kadrel::ObjectStoreAddress* address, const kadrel::ObjectStoreCredentials* credentials);

namespace kadrel {

// Object stores are reached over HTTP on libcurl, so their client lives in the HTTP plugin.
struct ObjectStorePlugin {
  static constexpr PluginKind kKind{"kadrel-http-curl.so", "kadrel_make_object_store",
                                    "HTTP plugin", "Object store support"};
};

}  // namespace kadrel
