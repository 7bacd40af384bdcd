#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/Bitmap.h"
#include "format/Png.h"

namespace kadrel::png {

// The quick coder for the commonest PNG form: 8-bit RGB or RGBA, not interlaced. It parses the
// chunks itself and inflates and deflates the whole picture in one go, with no copy between
// the file bytes and the bitmap rows.

// Fuzzing builds skip the checksums of chunks and of the compressed data, so that changed bytes
// reach the inflate and filter code instead of being refused at the first check.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr bool kChecksumsChecked = false;
#else
inline constexpr bool kChecksumsChecked = true;
#endif

// How the rows are predicted before compression: one of the five PNG filter types for every
// row, or per row the one whose residue looks smallest.
enum class RowFilter { None, Sub, Up, Average, Paeth, Adaptive };

// The PNG file bytes of a non-empty bitmap, with the time it was taken when it has one; empty
// when the picture is too large for a PNG.
std::string encodeTrueColour(const Bitmap& bitmap, int compressionLevel, RowFilter filter);

struct TrueColourDecode {
  enum class Outcome {
    Decoded,
    // Not a readable PNG: wrong signature, cut short, a bad checksum, bad compressed data, or
    // larger than the caller can use; error says which.
    Malformed,
    // A well-formed PNG of another form (palette, grey, 16-bit, interlaced, transparency key)
    // whose size and data length have passed the same checks.
    OtherForm
  };
  Outcome outcome = Outcome::Malformed;
  Bitmap bitmap;
  std::string error;
};

// storage: memory to decode into, of any size (it grows as needed, and only what it grows by is
// cleared).
TrueColourDecode decodeTrueColour(std::string_view bytes, const MaxSize& max,
                                  std::vector<std::uint32_t> storage = {});

}  // namespace kadrel::png
