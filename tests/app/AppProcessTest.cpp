#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <poll.h>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/TestApp.h"

namespace kadrel {
namespace {

// The real application as a child process on the offscreen platform, with storage of its own.
// The long waits only turn a hang into a failure; nothing depends on how long anything takes.
class AppProcess {
 public:
  explicit AppProcess(const TempDir& dir)
      : privateDir_(dir.path() / "private"), storageRoot_(dir.path() / "storage") {
    std::filesystem::create_directories(privateDir_);
    std::filesystem::create_directories(storageRoot_);
  }
  ~AppProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

  const std::filesystem::path& privateDir() const { return privateDir_; }
  std::filesystem::path mediaFolder() const { return storageRoot_ / "Kadrel"; }

  void start(const QString& camera) {
    process_.setReadChannel(QProcess::StandardError);
    process_.start(QString(KADREL_BINARY_DIR) + "/app/kadrel",
                   {"-platform", "offscreen", "--camera", camera, "--private-dir",
                    QString::fromStdString(privateDir_.string()), "--storage-root",
                    QString::fromStdString(storageRoot_.string())});
    ASSERT_TRUE(process_.waitForStarted(30000));
  }
  // Reads standard error until it holds the text; false when the process ended first.
  bool waitForError(const std::string& text) {
    while (errors_.find(text) == std::string::npos) {
      if (!process_.waitForReadyRead(60000)) return false;
      errors_ += process_.readAllStandardError().toStdString();
    }
    return true;
  }
  void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
  // True when the process ended by itself (not killed by a signal) with code 0.
  bool endsCleanly() {
    if (!process_.waitForFinished(60000)) return false;
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
  }
  const std::string& errors() const { return errors_; }

 private:
  std::filesystem::path privateDir_;
  std::filesystem::path storageRoot_;
  QProcess process_;
  std::string errors_;
};

// Tells when a file has been read through: the application reads its settings once the splash
// is over and its controllers, the exit procedure among them, are in place.
class ReadWatch {
 public:
  explicit ReadWatch(const std::filesystem::path& file) : fd_(inotify_init1(IN_CLOEXEC)) {
    inotify_add_watch(fd_, file.c_str(), IN_CLOSE_NOWRITE);
  }
  ~ReadWatch() { close(fd_); }
  bool wait() {
    pollfd entry{fd_, POLLIN, 0};
    return poll(&entry, 1, 60000) == 1;
  }

 private:
  int fd_;
};

void writeSettingsDeletingOnExit(const std::filesystem::path& file) {
  std::ofstream(file) << "<kadrel_prefs>\n"
                         "  <captureEvery>5</captureEvery>\n"
                         "  <captureMethod>disk</captureMethod>\n"
                         "  <timeScale>seconds</timeScale>\n"
                         "  <limitMode>user</limitMode>\n"
                         "  <limitValue></limitValue>\n"
                         "  <resolution>720x480</resolution>\n"
                         "  <fps>30</fps>\n"
                         "  <showTemp>no</showTemp>\n"
                         "  <deleteExit>yes</deleteExit>\n"
                         "  <storeAccount>no</storeAccount>\n"
                         "  <youtube>\n"
                         "    <username></username>\n"
                         "    <password></password>\n"
                         "  </youtube>\n"
                         "  <version>1.1</version>\n"
                         "</kadrel_prefs>\n";
}

class ExitSignal : public testing::TestWithParam<int> {};

TEST_P(ExitSignal, RunsTheExitProcedure) {
  TempDir dir;
  AppProcess app(dir);
  const auto settings = app.privateDir() / "settings.xml";
  writeSettingsDeletingOnExit(settings);
  const auto tmp = app.mediaFolder() / "tmp";
  std::filesystem::create_directories(tmp);
  std::ofstream(tmp / "capturedFrame1.png") << "frame";
  ReadWatch settingsRead(settings);

  app.start("test");
  ASSERT_TRUE(settingsRead.wait());
  app.signal(GetParam());
  EXPECT_TRUE(app.endsCleanly()) << app.errors();
  EXPECT_FALSE(std::filesystem::exists(tmp));
  // The user's settings stay as they were.
  EXPECT_TRUE(std::filesystem::exists(settings));
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(AppProcess, WithoutACameraRunsUntilItIsEnded) {
  TempDir dir;
  AppProcess app(dir);
  const auto settings = app.privateDir() / "settings.xml";
  writeSettingsDeletingOnExit(settings);
  ReadWatch settingsRead(settings);
  app.start("none");
  // Settings are read once the controllers stand: the application is past its start-up.
  ASSERT_TRUE(settingsRead.wait());
  app.signal(SIGTERM);
  EXPECT_TRUE(app.endsCleanly()) << app.errors();
}

}  // namespace
}  // namespace kadrel
