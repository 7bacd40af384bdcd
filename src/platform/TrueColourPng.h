#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Bitmap.h"

namespace kadrel::png {

// The quick coder for the commonest PNG form: 8-bit RGB or RGBA, not interlaced. It parses the
// chunks itself and inflates and deflates the whole picture in one go, with no copy between
// the file bytes and the bitmap rows.

// How the rows are predicted before compression: one of the five PNG filter types for every
// row, or per row the one whose residue looks smallest.
// The widest and tallest picture decoded; larger ones are refused before any memory is taken.
inline constexpr std::uint32_t kMaxDimension = 16384;

enum class RowFilter { None, Sub, Up, Average, Paeth, Adaptive };

// The PNG file bytes of a non-empty bitmap; empty when the picture is too large for a PNG.
std::string encodeTrueColour(const Bitmap& bitmap, int compressionLevel, RowFilter filter);

struct TrueColourDecode {
  enum class Outcome {
    Decoded,
    // Not a readable PNG: wrong signature, cut short, a bad checksum or bad compressed data.
    Malformed,
    // A well-formed PNG of another form (palette, grey, 16-bit, interlaced, transparency key).
    OtherForm
  };
  Outcome outcome = Outcome::Malformed;
  Bitmap bitmap;
};

TrueColourDecode decodeTrueColour(std::string_view bytes);

}  // namespace kadrel::png
