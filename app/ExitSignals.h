#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace kadrel {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the Qt loop, so that a signal ends the
// application through the same exit procedure as closing its window. The handler only writes
// the signal's number into a pipe that the loop watches. One instance at a time.
class ExitSignals : public QObject {
  Q_OBJECT

 public:
  explicit ExitSignals(std::function<void(int signal)> onSignal);
  ~ExitSignals() override;
  ExitSignals(const ExitSignals&) = delete;
  ExitSignals& operator=(const ExitSignals&) = delete;

  // Whether the handlers are in place (the pipe could be made).
  bool watching() const { return notifier_ != nullptr; }

 private:
  static void handle(int signal);
  void drain();

  std::function<void(int)> onSignal_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction previous_[3] = {};
};

}  // namespace kadrel
