#pragma once

#include "platform/ObjectStore.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

// The HTTP plugin's second export: a new client of the store at address. The caller owns it and
// deletes it through its virtual destructor.
extern "C" kadrel::ObjectStore* kadrel_make_object_store(
    const kadrel::ObjectStoreAddress* address, const kadrel::ObjectStoreCredentials* credentials);

namespace kadrel {

// Object stores are reached over HTTP on libcurl, so their client lives in the HTTP plugin.
struct ObjectStorePlugin {
  static constexpr PluginKind kKind{"kadrel-http-curl.so", "kadrel_make_object_store",
                                    trMark("The HTTP plugin {1} cannot be loaded: {2}"),
                                    trMark("{1} is no HTTP plugin of this version"),
                                    trMark("Object store support is not installed: no {1} in {2} "
                                           "(set KADREL_PLUGIN_DIR to its folder)")};
};

}  // namespace kadrel
