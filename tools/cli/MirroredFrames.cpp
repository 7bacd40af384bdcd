#include "cli/MirroredFrames.h"

#include <map>
#include <memory>
#include <set>
#include <string>

#include "capture/Capture.h"
#include "platform/Files.h"
#include "platform/ObjectStore.h"

namespace kadrel::cli {

namespace {

// A frame in the store: the capture folder it belongs to (empty: the address's own) and its
// number.
struct FrameKey {
  std::string capture;
  int number = 0;
};

std::optional<FrameKey> frameKeyOf(const std::string& key) {
  const auto slash = key.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : key.substr(0, slash);
  const int number = Capture::frameNumberOf(key.substr(slash == std::string::npos ? 0 : slash + 1));
  if (number <= 0 || folder.find('/') != std::string::npos) return std::nullopt;
  return FrameKey{folder, number};
}

Status fetch(ObjectStore& store, const std::string& key, const std::filesystem::path& target) {
  Files files;
  Result<std::unique_ptr<OutputFile>> output = files.createOutput(target);
  if (!output) return output.status();
  Status written;
  Status read = store.read(key, 0, 0, [&](std::string_view bytes) {
    written = (*output)->write(bytes);
    return written.ok();
  });
  if (!written) return written;
  if (!read) return read;
  return (*output)->commit();
}

}  // namespace

Result<std::size_t> fetchMirroredFrames(std::string_view address,
                                        const std::filesystem::path& folder) {
  Result<ObjectStoreAddress> parsed = ObjectStoreAddress::parse(address);
  if (!parsed) return parsed.status();
  Result<ObjectStoreCredentials> credentials = ObjectStoreCredentials::fromEnvironment();
  if (!credentials) return credentials.status();
  const std::unique_ptr<ObjectStore> store = makeObjectStore(*parsed, std::move(*credentials));
  Result<std::vector<ObjectInfo>> objects = store->list("");
  if (!objects) return objects.status();

  std::map<std::string, std::map<int, std::string>> captures;
  for (const ObjectInfo& object : *objects) {
    if (const auto frame = frameKeyOf(object.key))
      captures[frame->capture][frame->number] = object.key;
  }
  if (captures.empty()) return Status::failure("No mirrored frames in " + parsed->display());
  if (captures.size() > 1) {
    std::string names;
    for (const auto& [name, frames] : captures) names += (names.empty() ? "" : ", ") + name;
    return Status::failure(parsed->display() + " holds the mirrors of several captures (" + names +
                           "): name one, as " + parsed->display() + "/" + captures.rbegin()->first);
  }
  const std::map<int, std::string>& frames = captures.begin()->second;
  for (const auto& [number, key] : frames) {
    const auto target = folder / Capture::frameName(number);
    if (Status fetched = fetch(*store, key, target); !fetched) return fetched;
  }
  return frames.size();
}

}  // namespace kadrel::cli
