#pragma once

#include <sys/types.h>

namespace kadrel {

// A network camera on 127.0.0.1 for tests that speaks RTSP: GStreamer's RTSP server as a child
// process (support/rtsp-camera.py), a blue 160x120 picture ten times a second at
// rtsp://127.0.0.1:port()/live. stop() kills the process, as a camera that loses power would;
// start() serves again on the same port.
class RtspServer {
 public:
  RtspServer() = default;
  ~RtspServer();
  RtspServer(const RtspServer&) = delete;
  RtspServer& operator=(const RtspServer&) = delete;

  // False when the server could not listen (or GStreamer's RTSP server is not installed).
  bool start();
  void stop();
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  // The write end of the server's standard input: the server ends when it closes, with this
  // process at the latest.
  int lifeline_ = -1;
  int port_ = 0;
};

}  // namespace kadrel
