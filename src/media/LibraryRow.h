#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "format/Xml.h"

namespace kadrel {

// What one library row shows for one entry of the media folder.
struct LibraryRow {
  // Which actions the row offers: Play, Upload or Share for a video; Preview and Render for a
  // sequence (and for what the library cannot tell).
  enum class Mode { Video, Sequence };
  // How the title stands out: a capture folder's, another sequence folder's, or neither.
  enum class Tone { Plain, Capture, Sequence };

  std::string title;
  Tone titleTone = Tone::Plain;
  // "Rendered FLV", "Sequence of Images", "Sequence of Images ( Temp )" or "Unknown file type".
  std::string kind;
  // "1.50 Mb" for a video, "12 Images" for a folder, empty otherwise.
  std::string sizeLine;
  Mode rowMode = Mode::Sequence;
  // The picture to load; empty when the row shows thumbnailArtwork instead.
  std::filesystem::path thumbnailPath;
  // The asset shown when there is no picture to load.
  std::string thumbnailArtwork;
  // A video whose descriptor holds a watch address: the row offers Share, not Upload.
  bool uploaded = false;
  // The parsed descriptor of a video, kept for the Share action.
  std::optional<XmlRecord> descriptor;
  // Why the descriptor beside the video could not be used (too large, not XML); empty when it
  // was read or there is none. The video then counts as not uploaded.
  std::string problem;
};

}  // namespace kadrel
