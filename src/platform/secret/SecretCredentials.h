#pragma once

#include <string>

#include "platform/Credentials.h"
#include "platform/EventLoop.h"
#include "platform/Lifetime.h"
#include "platform/Worker.h"

namespace kadrel {

// Secret entries in the desktop's Secret Service (a keyring) through libsecret. Each entry is a
// password item with the attributes "application" and "entry"; the calls go over D-Bus on a
// worker thread of this object, so the loop never waits for the keyring. Where no Secret
// Service runs every call fails with the service's reason.
class SecretCredentials final : public Credentials {
 public:
  // application tells this program's items from other programs' (tests use one of their own).
  explicit SecretCredentials(EventLoop& loop, std::string application = "kadrel");
  ~SecretCredentials() override;

  void lookup(const std::string& entry, Found found) override;
  void store(const std::string& entry, const std::string& secret, Done done) override;
  void remove(const std::string& entry, Done done) override;

 private:
  template <class Answer, class Work>
  void run(Work work, std::function<void(Answer)> answer);

  EventLoop& loop_;
  std::string application_;
  Worker worker_;
  // Last: late answers find the object gone before anything else of it goes.
  Lifetime lifetime_;
};

}  // namespace kadrel
