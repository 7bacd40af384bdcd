// Any bytes through the FLV reader: the container, the metadata and the Screen Video headers,
// then the summary that `kadrel-cli info` prints.
#include <cstdint>
#include <sstream>
#include <string>

#include "video/FlvReader.h"

namespace {

constexpr std::uint8_t kVideoTag = 9;
constexpr std::uint8_t kScriptTag = 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kadrel::FlvReader;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream tags(bytes);
  FlvReader reader(tags);
  if (reader.readHeader()) {
    while (const auto tag = reader.next()) {
      if (tag->type == kScriptTag) {
        FlvReader::parseMetadata(tag->data);
      } else if (tag->type == kVideoTag) {
        if (const auto frame = FlvReader::parseScreenVideo(tag->data)) {
          // Every block view lies inside the tag it was read from.
          for (const std::string_view block : frame->blocks) {
            if (block.data() < tag->data.data() ||
                block.data() + block.size() > tag->data.data() + tag->data.size()) {
              __builtin_trap();
            }
          }
        }
      }
    }
  }
  std::istringstream whole(bytes);
  FlvReader::summarize(whole);
  return 0;
}
