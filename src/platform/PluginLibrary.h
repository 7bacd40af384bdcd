#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "format/Result.h"

namespace kadrel {

// What a plugin is called on disk, the one symbol it exports and its three failures, each a whole
// sentence marked for the catalogue so that a translation can give each kind its own grammar.
struct PluginKind {
  const char* fileName;  // "kadrel-camera-ffmpeg.so"
  const char* entry;     // "kadrel_make_camera"
  // "The camera plugin {1} cannot be loaded: {2}" ({1} the file, {2} the loader's reason).
  const char* cannotLoad;
  // "{1} is no camera plugin of this version" ({1} the file).
  const char* wrongVersion;
  // "Camera support is not installed: no {1} in {2} (set KADREL_PLUGIN_DIR to its folder)"
  // ({1} the file name, {2} the folders searched).
  const char* notInstalled;
};

// Finds and maps the shared modules that keep large libraries (FFmpeg) out of the programs
// that never need them. Any thread; loading a module takes tens of milliseconds, so the loop
// thread leaves it to a worker. A mapped module stays mapped until the process ends: the
// objects it made run its code.
class PluginLibrary {
 public:
  // Where plugins are looked for, in order: only the folder KADREL_PLUGIN_DIR names when that
  // is set; else the running program's own folder, then the plugin folder of the installed
  // layout relative to it (which the build tree repeats).
  static std::vector<std::filesystem::path> searchFolders();
  // The entry point of the plugin from the first of the folders that holds it, never null, or
  // a failure naming the folders searched or the loader's reason.
  static Result<void*> entry(const PluginKind& kind,
                             const std::vector<std::filesystem::path>& folders);
};

}  // namespace kadrel
