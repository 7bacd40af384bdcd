#pragma once

#include <filesystem>
#include <string>

namespace kadrel {

// The texts shown to the user go through the text domain "kadrel": with no translation chosen, or
// none installed for the chosen language, each text is its English original byte for byte.

// Chooses the language of the messages from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
// and binds the domain to the catalogue folder beside the program; texts come out in UTF-8. Only
// the messages category changes: numbers and character classes keep the locale they had.
void startTranslation();

// The folder holding de/LC_MESSAGES/kadrel.mo and the others: KADREL_LOCALE_DIR when set, else
// share/locale relative to the program's folder (the build tree is laid out as an install).
std::filesystem::path translationFolder();

// Marks a text kept in English where it is defined (a table, a constant the tests read) for the
// catalogue; it is translated where it is shown.
constexpr const char* trMark(const char* text) {
  return text;
}

// The text in the chosen language.
std::string tr(const char* text);
inline std::string tr(const std::string& text) {
  return tr(text.c_str());
}

// The form of the chosen language for the count n; one and many are the English forms.
std::string trPlural(const char* one, const char* many, unsigned long n);

}  // namespace kadrel
