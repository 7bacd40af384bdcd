#include "cli/FileKind.h"

#include "platform/Translation.h"

namespace kadrel::cli {

std::string nonFileKind(const std::filesystem::path& path) {
  using std::filesystem::file_type;
  std::error_code error;
  switch (std::filesystem::status(path, error).type()) {
    case file_type::none:
    case file_type::not_found:
    case file_type::regular:
      return {};
    case file_type::directory:
      return tr("a folder");
    case file_type::block:
    case file_type::character:
      return tr("a device");
    case file_type::fifo:
      return tr("a FIFO");
    case file_type::socket:
      return tr("a socket");
    default:
      return tr("not a regular file");
  }
}

}  // namespace kadrel::cli
