#include "platform/Translation.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace kadrel {

namespace {

constexpr const char* kDomain = "kadrel";

bool isPlainLocale(const char* name) {
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// gettext ignores LANGUAGE under the plain C locale; a machine with no other locale generated
// still honours a chosen language under C.UTF-8, which has the same rules otherwise.
void chooseMessagesLocale() {
  const char* chosen = std::setlocale(LC_MESSAGES, "");
  const char* language = std::getenv("LANGUAGE");
  if (isPlainLocale(chosen ? chosen : std::setlocale(LC_MESSAGES, nullptr)) && language &&
      *language) {
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
}

}  // namespace

std::filesystem::path translationFolder() {
  if (const char* folder = std::getenv("KADREL_LOCALE_DIR"); folder && *folder) return folder;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (program.parent_path() / KADREL_LOCALE_DIR_FROM_BIN).lexically_normal();
}

void startTranslation() {
  chooseMessagesLocale();
  bindtextdomain(kDomain, translationFolder().c_str());
  bind_textdomain_codeset(kDomain, "UTF-8");
}

// The empty text stays empty: its entry in a catalogue is the catalogue's header.
std::string tr(const char* text) {
  return *text ? dgettext(kDomain, text) : std::string();
}

std::string trPlural(const char* one, const char* many, unsigned long n) {
  return dngettext(kDomain, one, many, n);
}

}  // namespace kadrel
