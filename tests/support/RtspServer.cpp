#include "support/RtspServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" char** environ;

namespace kadrel {

RtspServer::~RtspServer() {
  stop();
}

bool RtspServer::start() {
  stop();
  int in[2];
  int out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // GStreamer's bindings belong to the system's Python.
  std::string python = "/usr/bin/python3";
  std::string script = KADREL_SOURCE_DIR "/tests/support/rtsp-camera.py";
  std::string port = std::to_string(port_);
  char* argv[] = {python.data(), script.data(), port.data(), nullptr};
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  lifeline_ = in[1];
  close(out[1]);
  std::FILE* output = fdopen(out[0], "r");
  if (!output) {
    close(out[0]);
    stop();
    return false;
  }
  // The server prints its port once it listens, and nothing when it cannot.
  int bound = 0;
  const bool listening = std::fscanf(output, "%d", &bound) == 1 && bound > 0;
  std::fclose(output);
  if (!listening) {
    stop();
    return false;
  }
  port_ = bound;
  return true;
}

void RtspServer::stop() {
  if (lifeline_ >= 0) close(lifeline_);
  lifeline_ = -1;
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace kadrel
