#pragma once

#include <functional>
#include <optional>
#include <string>

#include "format/Result.h"
#include "format/Status.h"

namespace kadrel {

// Named secret entries in the user's protected store. Secrets never go to a file, a log or the
// screen in the clear; where no protected store is running every call fails with a reason, and
// nothing falls back to a file.
//
// Loop thread. Each answer runs exactly once on the loop thread, later (never inside the call),
// unless the object is destroyed first. The real store is SecretCredentials (platform/secret,
// on a Secret Service), which programs reach through the keyring plugin (PluginCredentials) and
// tests link as library kadrel_secret; tests of screens use FakeCredentials.
class Credentials {
 public:
  // The secret, nothing when the entry does not exist, or why the store cannot be asked.
  using Found = std::function<void(Result<std::optional<std::string>>)>;
  using Done = std::function<void(Status)>;

  virtual ~Credentials() = default;

  virtual void lookup(const std::string& entry, Found found) = 0;
  // Creates or replaces the entry.
  virtual void store(const std::string& entry, const std::string& secret, Done done) = 0;
  // Removing an entry that does not exist succeeds.
  virtual void remove(const std::string& entry, Done done) = 0;
};

}  // namespace kadrel
