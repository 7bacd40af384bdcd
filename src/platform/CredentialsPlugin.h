#pragma once

#include "platform/Credentials.h"
#include "platform/EventLoop.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

// The one function the keyring plugin exports: a new store of the secrets of application,
// answering on loop. The caller owns the store and deletes it through its virtual destructor.
extern "C" kadrel::Credentials* kadrel_make_credentials(kadrel::EventLoop* loop,
                                                        const char* application);

namespace kadrel {

// The keyring is reached through libsecret and GLib, which live in a plugin of their own: only a
// program that keeps secrets maps them, and then only once it first asks for one.
struct CredentialsPlugin {
  static constexpr PluginKind kKind{
      "kadrel-keyring-secret.so", "kadrel_make_credentials",
      trMark("The keyring plugin {1} cannot be loaded: {2}"),
      trMark("{1} is no keyring plugin of this version"),
      trMark(
          "Keyring support is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)")};
};

}  // namespace kadrel
