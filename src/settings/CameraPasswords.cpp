#include "settings/CameraPasswords.h"

#include "format/Url.h"
#include "platform/Translation.h"

namespace kadrel {

namespace {

// A user with no password in the address: the one camera whose password is looked for.
bool awaitsPassword(const CameraName& name) {
  return name.kind == CameraName::Kind::Network && hasUser(name.source) && !passwordOf(name.source);
}

}  // namespace

CameraPasswords::CameraPasswords(Services& services) : services_(services) {}

bool CameraPasswords::holdsPassword(std::string_view text) {
  const Result<CameraName> name = CameraName::parse(text);
  return name && name->kind == CameraName::Kind::Network && passwordOf(text);
}

std::string CameraPasswords::entryOf(std::string_view address) {
  return "camera " + credentialScope(address);
}

void CameraPasswords::remember(const std::string& address) {
  if (!holdsPassword(address)) return;
  const std::optional<std::string> password = passwordOf(address);
  const std::string entry = entryOf(address);
  known_[entry] = *password;
  Credentials* store = services_.credentials.get();
  if (!store) {
    services_.loop.post(lifetime_.guard([this] { notRemembered(); }));
    return;
  }
  store->store(entry, *password, lifetime_.guard([this](Status stored) {
    if (!stored.ok()) notRemembered();
  }));
}

void CameraPasswords::forget(const std::string& address) {
  if (!hasUser(address)) return;
  const std::string entry = entryOf(address);
  known_.erase(entry);
  // Where no keyring runs there is nothing to remove.
  if (Credentials* store = services_.credentials.get()) {
    store->remove(entry, [](Status removed) { removed.ignoreFailure(); });
  }
}

void CameraPasswords::complete(const CameraName& name, Completed completed) {
  if (!awaitsPassword(name)) return completed(name);
  const std::string entry = entryOf(name.source);
  const auto withKnown = [name](const std::string& password) {
    return CameraName{name.kind, withPassword(name.source, password)};
  };
  if (const auto known = known_.find(entry); known != known_.end()) {
    return completed(withKnown(known->second));
  }
  Credentials* store = services_.credentials.get();
  if (!store) return completed(name);
  store->lookup(entry,
                lifetime_.guard([this, name, entry, withKnown, completed = std::move(completed)](
                                    Result<std::optional<std::string>> found) {
                  // A store that cannot be asked, or has no entry: the camera may need no password.
                  if (!found.ok() || !found.value()) return completed(name);
                  known_[entry] = *found.value();
                  completed(withKnown(*found.value()));
                }));
}

void CameraPasswords::moveToStore(const std::string& address, std::function<void()> moved) {
  Credentials* store = services_.credentials.get();
  if (!holdsPassword(address) || !store) return;
  // Not kept in memory: the camera may be replaced before the store answers, and the store
  // then holds it for the lookup that follows the move.
  store->store(entryOf(address), *passwordOf(address), [moved = std::move(moved)](Status stored) {
    if (stored.ok()) moved();
  });
}

void CameraPasswords::notRemembered() {
  if (toldNotRemembered_ || !onNotice) return;
  toldNotRemembered_ = true;
  onNotice(tr(kNotRememberedText));
}

}  // namespace kadrel
