// Any text as a settings file or a video descriptor: read the values the app reads, change one
// as the app does, write it out and read it back. What is written must read back the same.
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "format/Xml.h"

namespace {

constexpr std::initializer_list<std::string_view> kPaths = {"captureEvery",
                                                            "captureMethod",
                                                            "timeScale",
                                                            "limitMode",
                                                            "limitValue",
                                                            "resolution",
                                                            "fps",
                                                            "showTemp",
                                                            "deleteExit",
                                                            "storeAccount",
                                                            "youtube/username",
                                                            "youtube/password",
                                                            "version",
                                                            "filename",
                                                            "uploadinfo/method",
                                                            "uploadinfo/title",
                                                            "uploadinfo/url",
                                                            "shareinfo/facebook",
                                                            "shareinfo/twitter",
                                                            "shareinfo/sms"};

// Markup characters, quotes and text beyond ASCII, as a user may type them into a title.
constexpr std::string_view kTypedText = "<a & \"b\"> 'c' \xC3\xA9t\xC3\xA9 ]]>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kadrel::XmlRecord;
  auto record = XmlRecord::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  // An absent element has no value.
  for (const std::string_view path : kPaths) {
    if (!record->has(path) && !record->value(path).empty()) __builtin_trap();
  }
  record->setValue("uploadinfo/title", kTypedText);
  if (record->value("uploadinfo/title") != kTypedText) __builtin_trap();
  const auto again = XmlRecord::parse(record->toString());
  if (!again || again->rootName() != record->rootName()) __builtin_trap();
  for (const std::string_view path : kPaths) {
    if (again->value(path) != record->value(path)) __builtin_trap();
  }
  return 0;
}
