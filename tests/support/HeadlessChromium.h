#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrel {

// Debian's Chromium without a screen, driven over its DevTools pipe: pages are opened in it
// and scripts run in them as a user's would, so that a test sees what a browser makes of a
// page. Every wait is bounded.
class HeadlessChromium {
 public:
  // The path of Debian's Chromium, or nothing where it is not installed.
  static std::optional<std::string> path();

  // Starts the browser with a profile in profileFolder.
  explicit HeadlessChromium(const std::filesystem::path& profileFolder);
  // Closes the browser, and kills it if it does not end.
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  // Opens url in a new tab and runs script there as if the user had clicked (a play() is
  // allowed). script is an expression; a promise is waited for. Answers the text the script
  // gave, or why there is none.
  std::string run(const std::string& url, const std::string& script,
                  std::chrono::milliseconds within = std::chrono::seconds(60));

 private:
  // Sends one DevTools command and answers its whole reply, or an empty text. The events that
  // come meanwhile are kept for waitFor.
  std::string command(const std::string& method, const std::string& params,
                      const std::string& session, std::chrono::milliseconds within);
  // Whether the event came, or comes before the deadline.
  bool waitFor(const std::string& method, std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> nextMessage(std::chrono::steady_clock::time_point deadline);

  pid_t process_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  int nextId_ = 1;
  std::string received_;
  std::vector<std::string> events_;
};

// The text of a JSON string field in a DevTools message, unescaped for the common escapes.
std::string jsonField(const std::string& message, const std::string& name);
// The text as a JSON string literal.
std::string jsonQuoted(const std::string& text);

}  // namespace kadrel
