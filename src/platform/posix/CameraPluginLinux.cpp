#include <dlfcn.h>

#include <cstdlib>

#include "platform/CameraPlugin.h"

namespace kadrel {

namespace fs = std::filesystem;

std::vector<fs::path> CameraPlugin::searchFolders() {
  if (const char* folder = std::getenv("KADREL_PLUGIN_DIR"); folder && *folder) return {folder};
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path bin = program.parent_path();
  return {bin, (bin / KADREL_PLUGIN_DIR_FROM_BIN).lexically_normal()};
}

Result<CameraPlugin> CameraPlugin::load(const std::vector<fs::path>& folders) {
  std::string searched;
  for (const fs::path& folder : folders) {
    const fs::path file = folder / kFileName;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
      searched += (searched.empty() ? "" : ", ") + folder.string();
      continue;
    }
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      return Result<CameraPlugin>::failure("The camera plugin " + file.string() +
                                           " cannot be loaded: " + dlerror());
    }
    void* entry = dlsym(library, "kadrel_make_camera");
    if (!entry) {
      dlclose(library);
      return Result<CameraPlugin>::failure(file.string() + " is no camera plugin of this version");
    }
    return CameraPlugin(reinterpret_cast<Factory>(entry));
  }
  return Result<CameraPlugin>::failure(
      std::string("Camera support is not installed: no ") + kFileName + " in " +
      (searched.empty() ? "any folder" : searched) + " (set KADREL_PLUGIN_DIR to its folder)");
}

}  // namespace kadrel
