/*
 * Starts a dbus-daemon child whose standard output is a pipe, takes the bus address from the first
 * line it prints, and terminates and reaps the child on destruction.
 */
#include "PrivateBus.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" char** environ;

namespace kadrel {

PrivateBus::PrivateBus() {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  char program[] = "dbus-daemon";
  char session[] = "--session";
  char noFork[] = "--nofork";
  char printAddress[] = "--print-address=1";
  char* argv[] = {program, session, noFork, printAddress, nullptr};
  if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before reading, or getline would wait forever if the daemon
  // exited without printing an address.
  close(out[1]);
  std::FILE* output = fdopen(out[0], "r");
  if (!output) return;
  // The daemon prints its address once it listens.
  char* line = nullptr;
  std::size_t size = 0;
  const ssize_t got = getline(&line, &size, output);
  if (got > 1) address_.assign(line, line[got - 1] == '\n' ? got - 1 : got);
  std::free(line);
  std::fclose(output);
}

PrivateBus::~PrivateBus() {
  // kill with -1 would signal every process the user may signal, so a failed start stops here.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace kadrel
