#include <dlfcn.h>

#include <cstdlib>

#include "platform/PluginLibrary.h"
#include "platform/Translation.h"

namespace kadrel {

namespace fs = std::filesystem;

std::vector<fs::path> PluginLibrary::searchFolders() {
  if (const char* folder = std::getenv("KADREL_PLUGIN_DIR"); folder && *folder) return {folder};
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path bin = program.parent_path();
  return {bin, (bin / KADREL_PLUGIN_DIR_FROM_BIN).lexically_normal()};
}

Result<void*> PluginLibrary::entry(const PluginKind& kind, const std::vector<fs::path>& folders) {
  std::string searched;
  for (const fs::path& folder : folders) {
    const fs::path file = folder / kind.fileName;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
      searched += (searched.empty() ? "" : ", ") + folder.string();
      continue;
    }
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      return Result<void*>::failure(fillIn(tr(kind.cannotLoad), {file.string(), dlerror()}));
    }
    void* entry = dlsym(library, kind.entry);
    if (!entry) {
      dlclose(library);
      return Result<void*>::failure(fillIn(tr(kind.wrongVersion), {file.string()}));
    }
    return entry;
  }
  return Result<void*>::failure(fillIn(
      tr(kind.notInstalled), {kind.fileName, searched.empty() ? tr("any folder") : searched}));
}

}  // namespace kadrel
