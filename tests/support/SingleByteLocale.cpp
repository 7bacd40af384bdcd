#include "support/SingleByteLocale.h"

#include <spawn.h>
#include <sys/wait.h>

#include <clocale>
#include <vector>

extern char** environ;

namespace kadrel {

namespace {

// Runs the program with the arguments, without a shell; true when it exits with status 0.
bool ranCleanly(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

SingleByteLocale::SingleByteLocale(const std::string& name)
    : previous_(std::setlocale(LC_ALL, nullptr)) {
  const auto dot = name.find('.');
  if (dot == std::string::npos) {
    problem_ = name + " names no character set";
    return;
  }
  if (!ranCleanly({"localedef", "--quiet", "-i", name.substr(0, dot), "-f", name.substr(dot + 1),
                   (folder_.path() / name).string()})) {
    problem_ = "localedef could not build " + name +
               " (are the sources of Debian's locales package installed?)";
    return;
  }
  localePath_ = std::make_unique<ScopedEnvironment>("LOCPATH", folder_.path().string());
  if (!std::setlocale(LC_ALL, name.c_str())) problem_ = "The C library refused the locale " + name;
}

SingleByteLocale::~SingleByteLocale() {
  // The locale before may come from the folder of an outer one.
  localePath_.reset();
  std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace kadrel
