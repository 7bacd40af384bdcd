#include "support/HeadlessChromium.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <thread>
#include <vector>

extern char** environ;

namespace kadrel {

namespace {

// Chromium reads commands from descriptor 3 and writes replies to 4, each ended by a NUL.
constexpr int kBrowserReads = 3;
constexpr int kBrowserWrites = 4;
constexpr int kFirstFreeDescriptor = 10;

int movedAbove(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
  close(fd);
  return moved;
}

}  // namespace

std::optional<std::string> HeadlessChromium::path() {
  if (access("/usr/bin/chromium", X_OK) != 0) return std::nullopt;
  return "/usr/bin/chromium";
}

HeadlessChromium::HeadlessChromium(const std::filesystem::path& profileFolder) {
  int commands[2];
  int replies[2];
  if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0) return;
  // Above 4, so that the copies made for the browser never land on their own numbers.
  for (int* fd : {&commands[0], &commands[1], &replies[0], &replies[1]}) *fd = movedAbove(*fd);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, commands[0], kBrowserReads);
  posix_spawn_file_actions_adddup2(&actions, replies[1], kBrowserWrites);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const std::string profile = "--user-data-dir=" + profileFolder.string();
  std::vector<std::string> words = {
      *path(),        "--headless", "--no-sandbox", "--disable-gpu", "--remote-debugging-pipe",
      "--mute-audio", profile,      "about:blank"};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  if (posix_spawn(&process_, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
    process_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(commands[0]);
  close(replies[1]);
  toBrowser_ = commands[1];
  fromBrowser_ = replies[0];
}

HeadlessChromium::~HeadlessChromium() {
  if (process_ > 0) {
    command("Browser.close", "{}", "", std::chrono::seconds(5));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(process_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > giveUp) {
        kill(process_, SIGKILL);
        waitpid(process_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (toBrowser_ >= 0) close(toBrowser_);
  if (fromBrowser_ >= 0) close(fromBrowser_);
}

std::string HeadlessChromium::run(const std::string& url, const std::string& script,
                                  std::chrono::milliseconds within) {
  if (process_ <= 0) return "no browser";
  const auto deadline = std::chrono::steady_clock::now() + within;
  // The tab starts blank and is then sent to url: a script run before the page is there would
  // end with the blank page.
  const std::string target = jsonField(
      command("Target.createTarget", "{\"url\":\"about:blank\"}", "", within), "targetId");
  if (target.empty()) return "no tab";
  const std::string session =
      jsonField(command("Target.attachToTarget",
                        "{\"targetId\":" + jsonQuoted(target) + ",\"flatten\":true}", "", within),
                "sessionId");
  if (session.empty()) return "no session";
  command("Page.enable", "{}", session, within);
  events_.clear();
  command("Page.navigate", "{\"url\":" + jsonQuoted(url) + "}", session, within);
  if (!waitFor("Page.loadEventFired", deadline)) return "the page did not load";
  const std::string reply = command("Runtime.evaluate",
                                    "{\"expression\":" + jsonQuoted(script) +
                                        ",\"awaitPromise\":true,\"returnByValue\":true,"
                                        "\"userGesture\":true}",
                                    session, within);
  if (reply.find("\"exceptionDetails\"") != std::string::npos) return "script failed: " + reply;
  return jsonField(reply, "value");
}

std::string HeadlessChromium::command(const std::string& method, const std::string& params,
                                      const std::string& session,
                                      std::chrono::milliseconds within) {
  const int id = nextId_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
                        "\",\"params\":" + params +
                        (session.empty() ? "" : ",\"sessionId\":" + jsonQuoted(session)) + "}";
  message.push_back('\0');
  if (write(toBrowser_, message.data(), message.size()) != static_cast<ssize_t>(message.size())) {
    return {};
  }
  const auto deadline = std::chrono::steady_clock::now() + within;
  const std::string start = "{\"id\":" + std::to_string(id) + ",";
  while (const std::optional<std::string> reply = nextMessage(deadline)) {
    if (reply->starts_with(start)) return *reply;
    events_.push_back(*reply);
  }
  return {};
}

bool HeadlessChromium::waitFor(const std::string& method,
                               std::chrono::steady_clock::time_point deadline) {
  const std::string named = "\"method\":\"" + method + "\"";
  for (const std::string& event : events_) {
    if (event.find(named) != std::string::npos) return true;
  }
  while (const std::optional<std::string> event = nextMessage(deadline)) {
    if (event->find(named) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> HeadlessChromium::nextMessage(
    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (const auto end = received_.find('\0'); end != std::string::npos) {
      std::string message = received_.substr(0, end);
      received_.erase(0, end + 1);
      return message;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd ready{fromBrowser_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      return std::nullopt;
    }
    char buffer[65536];
    const ssize_t got = read(fromBrowser_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    received_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string jsonField(const std::string& message, const std::string& name) {
  const std::regex field("\"" + name + "\":\"((?:[^\"\\\\]|\\\\.)*)\"");
  std::smatch found;
  if (!std::regex_search(message, found, field)) return {};
  std::string text;
  const std::string raw = found[1];
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      text += raw[i];
      continue;
    }
    const char escaped = raw[++i];
    text += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
  }
  return text;
}

std::string jsonQuoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace kadrel
