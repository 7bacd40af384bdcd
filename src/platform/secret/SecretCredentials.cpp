#include "platform/secret/SecretCredentials.h"

#include <libsecret/secret.h>

#include <memory>

#include "platform/Translation.h"

namespace kadrel {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {"org.kadrel.Credentials",
                                       SECRET_SCHEMA_NONE,
                                       {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// The keyring's reason, and frees it.
std::string reasonOf(GError* error) {
  std::string reason =
      error && error->message ? std::string(error->message) : tr("the keyring did not answer");
  if (error) g_error_free(error);
  return fillIn(tr("The keyring could not be used: {1}"), {reason});
}

Result<std::optional<std::string>> lookupNow(const std::string& application,
                                             const std::string& entry) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                              application.c_str(), "entry", entry.c_str(), nullptr);
  if (error) return Status::failure(reasonOf(error));
  if (!secret) return std::optional<std::string>();
  std::string text = secret;
  secret_password_free(secret);
  return std::optional<std::string>(std::move(text));
}

Status storeNow(const std::string& application, const std::string& entry,
                const std::string& secret) {
  GError* error = nullptr;
  const std::string label = "Kadrel: " + entry;
  secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                             nullptr, &error, "application", application.c_str(), "entry",
                             entry.c_str(), nullptr);
  return error ? Status::failure(reasonOf(error)) : Status();
}

Status removeNow(const std::string& application, const std::string& entry) {
  GError* error = nullptr;
  // False with no error: there was nothing to remove.
  secret_password_clear_sync(schema(), nullptr, &error, "application", application.c_str(), "entry",
                             entry.c_str(), nullptr);
  return error ? Status::failure(reasonOf(error)) : Status();
}

}  // namespace

SecretCredentials::SecretCredentials(EventLoop& loop, std::string application)
    : loop_(loop), application_(std::move(application)) {}

SecretCredentials::~SecretCredentials() {
  // The worker joins below; answers it still posts find this object gone.
  lifetime_.end();
}

template <class Answer, class Work>
void SecretCredentials::run(Work work, std::function<void(Answer)> answer) {
  auto finished = std::make_shared<BackgroundWork>(loop_);
  worker_.run([finished, work = std::move(work), answer = std::move(answer),
               watch = lifetime_.watch()]() mutable {
    Answer result = work();
    finished->finish([watch, answer = std::move(answer), result = std::move(result)]() mutable {
      if (watch.alive()) answer(std::move(result));
    });
  });
}

void SecretCredentials::lookup(const std::string& entry, Found found) {
  run<Result<std::optional<std::string>>>(
      [application = application_, entry] { return lookupNow(application, entry); },
      std::move(found));
}

void SecretCredentials::store(const std::string& entry, const std::string& secret, Done done) {
  run<Status>(
      [application = application_, entry, secret] { return storeNow(application, entry, secret); },
      std::move(done));
}

void SecretCredentials::remove(const std::string& entry, Done done) {
  run<Status>([application = application_, entry] { return removeNow(application, entry); },
              std::move(done));
}

}  // namespace kadrel
