#include <unistd.h>

#include <QGuiApplication>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "ArtworkLibrary.h"
#include "CommandLine.h"
#include "FontBook.h"
#include "MainWindow.h"
#include "QtDevice.h"
#include "QtEventLoop.h"
#include "QtWebViews.h"
#include "options/TerminalWidth.h"
#include "platform/CameraDevices.h"
#include "platform/CameraFactory.h"
#include "platform/CameraSwitch.h"
#include "platform/HeapTuning.h"
#include "platform/PluginCredentials.h"
#include "platform/PluginHttpClient.h"
#include "platform/Translation.h"
#include "platform/Version.h"
#include "platform/VideoPlayerFactory.h"
#include "platform/posix/XdgLinks.h"
#include "shell/KadrelApp.h"
#include "ui/thrownMessage.h"

namespace {

using kadrel::CommandLine;

// Answers --help, --version, --completion and bad options before any window opens; nothing when
// the application should run.
std::optional<int> answerWithoutWindow(const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::Help:
      std::cout << CommandLine::helpText(kadrel::terminalWidth(STDOUT_FILENO));
      return 0;
    case CommandLine::Action::Version:
      std::cout << kadrel::versionText("Kadrel") << "\n";
      return 0;
    case CommandLine::Action::Completion:
      std::cout << kadrel::bashCompletionScript(CommandLine::completion());
      return 0;
    case CommandLine::Action::Fail:
      std::cerr << "kadrel: " << line.error << "\n\n"
                << CommandLine::helpText(kadrel::terminalWidth(STDERR_FILENO));
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line's help and errors speak the chosen language before any window opens.
  kadrel::startTranslation();
  const CommandLine line = CommandLine::parse({argv + 1, argv + argc});
  if (const auto code = answerWithoutWindow(line)) return *code;
  if (const kadrel::Status present = line.cameraPresence(); !present) {
    std::cerr << "kadrel: --camera: " << present.error() << "\n";
    return 2;
  }

  kadrel::keepLargeBuffersOutOfThreadHeaps();
  // The window's class (X11) and app id (Wayland) tie it to the installed desktop entry,
  // whatever name the program was started under.
  QGuiApplication::setApplicationName("kadrel");
  QGuiApplication::setDesktopFileName(KADREL_APP_ID);
  // Qt::AA_ShareOpenGLContexts is not set here, though Qt WebEngine asks for it: set, it makes the
  // application object create an OpenGL context, which maps the OpenGL driver and doubles the
  // time to the first frame. The sign-in plugin sets it up when it is first loaded.
  QGuiApplication qt(argc, argv);
  // After Qt set the locale from the environment, which ignores a chosen LANGUAGE under plain C.
  kadrel::startTranslation();
  if (!std::filesystem::is_directory(kadrel::ArtworkLibrary::defaultFolder())) {
    std::cerr << "kadrel: "
              << kadrel::fillIn(
                     kadrel::tr("no artwork folder at {1} (set KADREL_ASSETS_DIR); screens show "
                                "plain colours"),
                     {(std::ostringstream() << kadrel::ArtworkLibrary::defaultFolder()).str()})
              << "\n";
  }
  kadrel::QtEventLoop loop;
  kadrel::Files files;
  kadrel::Stage stage(loop, line.width, line.height);
  stage.setTextMeasure(kadrel::FontBook::measurer());
  kadrel::Navigator nav(stage);
  kadrel::ArtworkLibrary artwork;
  kadrel::MainWindow window(loop, stage, artwork);
  kadrel::QtDevice device(window, loop);
  window.setDevice(&device);
  // A link that no program took says so where the user looks: on the screen.
  kadrel::XdgLinks links(loop, [&stage](const std::string& message) {
    kadrel::thrownMessage::raise(message, kadrel::XdgLinks::kFailureToastMs, stage);
  });
  kadrel::QtWebViews webViews(window, stage);
  kadrel::CameraSwitch camera(
      loop, [&loop](const kadrel::CameraName& name) { return kadrel::makeCamera(name, loop); },
      [] { return kadrel::CameraDevices::list(); });
  // Named on the command line, the camera is that one for the run; otherwise the settings choose.
  if (line.camera) camera.fix(*line.camera);
  const kadrel::Paths paths = kadrel::Paths::resolve(line.args);
  kadrel::Config config = kadrel::Config::load(files, paths);
  for (const auto& notice : config.notices()) std::cerr << "kadrel: " << notice << "\n";
  kadrel::AppContext context{
      {loop, files, camera, paths, std::move(config), paths.mediaFolder(), nullptr},
      stage,
      nav,
      device,
      links,
      kadrel::makeVideoPlayer};
  context.cameraSwitch = &camera;
  context.makeHttpClient = [](kadrel::EventLoop& loop) {
    return std::make_unique<kadrel::PluginHttpClient>(loop);
  };
  context.credentials = std::make_shared<kadrel::PluginCredentials>(loop);
  kadrel::PluginHttpClient sharedHttp(loop);
  context.http = &sharedHttp;
  context.makeWebView = webViews.factory();
  kadrel::KadrelApp app(context);
  window.show();
  app.launch();
  const int code = qt.exec();
  if (line.stats) std::cerr << window.statsText();
  return code;
}
