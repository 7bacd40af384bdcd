#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CameraPlugin.h"
#include "platform/CredentialsPlugin.h"
#include "platform/HttpClientPlugin.h"
#include "platform/ObjectStorePlugin.h"
#include "platform/PluginLibrary.h"
#include "platform/Translation.h"
#include "platform/VideoDecoderPlugin.h"
#include "platform/VideoEncoderPlugin.h"
#include "support/TestApp.h"

namespace kadrel {
namespace {

namespace fs = std::filesystem;

// The failures of each kind of plugin, said in German and in English from the same build.
class PluginMessages : public testing::Test {
 protected:
  void TearDown() override { choose(nullptr); }

  static void choose(const char* language) {
    if (language) {
      setenv("LANGUAGE", language, 1);
    } else {
      unsetenv("LANGUAGE");
      std::setlocale(LC_MESSAGES, "C");
    }
    startTranslation();
  }

  // A folder holding a plugin's file name as a real shared library that exports none of the
  // entry points, and one holding it as a file that is no library at all.
  static void placeStandIns(const fs::path& stranger, const fs::path& broken, const char* name) {
    fs::create_symlink("/lib/x86_64-linux-gnu/libz.so.1", stranger / name);
    std::ofstream(broken / name) << "not a shared library";
  }

  TempDir empty;
  TempDir stranger;
  TempDir broken;
};

TEST_F(PluginMessages, EachKindSaysItsThreeFailuresAsWholeSentencesInEitherLanguage) {
  struct Case {
    const PluginKind& kind;
    const char* language;
    std::string missing;  // before the folder searched
    std::string foreign;  // after the file's path
    std::string unloadable;
  };
  const std::string hint = " (set KADREL_PLUGIN_DIR to its folder)";
  const std::string hinweis = " (setzen Sie KADREL_PLUGIN_DIR auf ihren Ordner)";
  const Case cases[] = {
      {CameraPlugin::kKind, nullptr,
       "Camera support is not installed: no kadrel-camera-ffmpeg.so in ",
       " is no camera plugin of this version", "The camera plugin "},
      {CameraPlugin::kKind, "de",
       "Die Kameraunterstützung ist nicht installiert: keine kadrel-camera-ffmpeg.so in ",
       " ist kein Kamera-Plugin dieser Version", "Das Kamera-Plugin "},
      {CredentialsPlugin::kKind, "de",
       "Die Schlüsselbund-Unterstützung ist nicht installiert: keine kadrel-keyring-secret.so in ",
       " ist kein Schlüsselbund-Plugin dieser Version", "Das Schlüsselbund-Plugin "},
      {HttpClientPlugin::kKind, "de",
       "Die HTTP-Unterstützung ist nicht installiert: keine kadrel-http-curl.so in ",
       " ist kein HTTP-Plugin dieser Version", "Das HTTP-Plugin "},
      {ObjectStorePlugin::kKind, "de",
       "Die Objektspeicher-Unterstützung ist nicht installiert: keine kadrel-http-curl.so in ",
       " ist kein HTTP-Plugin dieser Version", "Das HTTP-Plugin "},
      {VideoDecoderPlugin::kKind, "de",
       "Die Videowiedergabe ist nicht installiert: keine kadrel-video-ffmpeg.so in ",
       " ist kein Video-Plugin dieser Version", "Das Video-Plugin "},
      {VideoEncoderPlugin::kKind, nullptr,
       "MP4 export is not installed: no kadrel-video-ffmpeg.so in ",
       " is no video plugin of this version", "The video plugin "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.entry) + " " + (c.language ? c.language : "English"));
    choose(c.language);
    const bool german = c.language != nullptr;
    const Result<void*> missing = PluginLibrary::entry(c.kind, {empty.path()});
    EXPECT_EQ(missing.error(), c.missing + empty.path().string() + (german ? hinweis : hint));
    const Result<void*> nowhere = PluginLibrary::entry(c.kind, {});
    EXPECT_EQ(nowhere.error(), c.missing + (german ? "irgendeinem Ordner" : "any folder") +
                                   (german ? hinweis : hint));

    placeStandIns(stranger.path(), broken.path(), c.kind.fileName);
    const fs::path foreignFile = stranger.path() / c.kind.fileName;
    EXPECT_EQ(PluginLibrary::entry(c.kind, {stranger.path()}).error(),
              foreignFile.string() + c.foreign);
    const fs::path brokenFile = broken.path() / c.kind.fileName;
    const std::string cannot = PluginLibrary::entry(c.kind, {broken.path()}).error();
    const std::string says = c.unloadable + brokenFile.string() +
                             (german ? " kann nicht geladen werden: " : " cannot be loaded: ");
    EXPECT_EQ(cannot.substr(0, says.size()), says);
    EXPECT_GT(cannot.size(), says.size()) << "the loader's reason follows";
    fs::remove(foreignFile);
    fs::remove(brokenFile);
  }
}

}  // namespace
}  // namespace kadrel
