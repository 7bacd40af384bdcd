#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/ConnectionThreads.h"

namespace kadrel {

// A network camera on 127.0.0.1 for tests. As a stream it answers every request with an MJPEG
// stream (multipart/x-mixed-replace) of its picture, one part every 20 ms for at most a minute;
// as a snapshot address it answers the picture alone and closes; as a hanging stream it sends
// one part and then nothing, keeping the connection open, as a camera whose encoder hung; as a
// silent camera it reads the request and never answers, keeping the connection open, as a
// camera that hung before it began. stop() closes the listening socket and every connection at
// once, as a camera that loses power would; start() listens again on the same port. Three
// hostile streams send a first part that never ends: one whose header declares 2 GB
// (HugePart), one without a length or a boundary after it (NoBoundary), and one whose header
// goes on line after line (EndlessHeader); each sends at most 256 MB, so that a client that
// takes everything still ends.
class MjpegServer {
 public:
  enum class Mode { Stream, Snapshot, Hanging, Silent, HugePart, NoBoundary, EndlessHeader };

  MjpegServer(std::string jpeg, Mode mode = Mode::Stream);
  ~MjpegServer();
  MjpegServer(const MjpegServer&) = delete;
  MjpegServer& operator=(const MjpegServer&) = delete;

  // False when the port cannot be had.
  bool start();
  void stop();
  int port() const { return port_; }
  // How the connections made from now on are answered.
  void setMode(Mode mode) { mode_ = mode; }
  // Requests read so far.
  int requests() const { return requests_; }
  // Connections of a hanging stream or a silent camera that the client closed.
  int hangUps() const { return hangUps_; }

 private:
  void acceptLoop(int listener);
  void answer(int connection);
  void waitForHangUp(int connection);
  void sendEndless(int connection, const std::string& start, const std::string& filler);

  std::string jpeg_;
  std::atomic<Mode> mode_;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> hangUps_{0};
  std::thread acceptor_;
  ConnectionThreads connections_;
};

}  // namespace kadrel
