// The entry point of the keyring plugin, the only symbol it exports (KeyringPlugin.map).
#include "platform/CredentialsPlugin.h"
#include "platform/secret/SecretCredentials.h"

extern "C" kadrel::Credentials* kadrel_make_credentials(kadrel::EventLoop* loop,
                                                        const char* application) {
  return new kadrel::SecretCredentials(*loop, application);
}
