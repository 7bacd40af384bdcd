#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/CameraName.h"
#include "platform/Lifetime.h"
#include "platform/Services.h"
#include "platform/Translation.h"

namespace kadrel {

// The passwords of the network cameras chosen in the settings. settings.xml keeps a camera's
// address without its password; the password goes to the protected store, under an entry named
// after the camera's scope (credentialScope), and is kept in memory for the run, so that the
// camera works on a computer without a keyring until the program ends. Nothing goes to a file.
// Loop thread only; answers of the store are dropped once the object is gone.
class CameraPasswords {
 public:
  using Notice = std::function<void(const std::string& message)>;
  using Completed = std::function<void(const CameraName& name)>;

  static constexpr const char* kNotRememberedText =
      trMark("The camera password will not be remembered: this computer has no keyring");

  explicit CameraPasswords(Services& services);

  // True when text names a network camera whose address holds a password.
  static bool holdsPassword(std::string_view text);
  // The entry of the protected store that holds the password of the camera at address.
  static std::string entryOf(std::string_view address);

  // Keeps the password that address holds, in memory and in the store; where the store cannot
  // take it, onNotice hears kNotRememberedText, once a run. Nothing when address holds none.
  void remember(const std::string& address);
  // Drops the password of the camera at address from memory and from the store.
  void forget(const std::string& address);
  // completed hears name with its password: the one it holds, else the one kept for its scope,
  // else name as it is. Right away unless the store is asked; then once, later, on the loop.
  void complete(const CameraName& name, Completed completed);
  // Puts the password that address holds into the store; moved runs, later, once the store has
  // it, and never where the store cannot take it (the address then stays as it was).
  void moveToStore(const std::string& address, std::function<void()> moved);

  // Where the user is told that a password will not be remembered; set by the program.
  Notice onNotice;

 private:
  void notRemembered();

  Services& services_;
  // By entry: the passwords of this run, as written in their addresses.
  std::map<std::string, std::string> known_;
  bool toldNotRemembered_ = false;
  Lifetime lifetime_;
};

}  // namespace kadrel
