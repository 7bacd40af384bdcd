#include "video/TimeStamp.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace kadrel {

namespace {

constexpr const char* kFontPattern = "sans-serif:bold";
constexpr const char* kFallbackFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
constexpr std::size_t kMostFontBytes = 64u << 20;
constexpr std::size_t kMostTextBytes = 256;
constexpr std::uint32_t kTextColour = 0xFFFFFF;
constexpr std::uint32_t kOutlineColour = 0x101010;

struct NamedCorner {
  const char* name;
  TimeStamp::Corner corner;
};
constexpr NamedCorner kCorners[] = {{"top-left", TimeStamp::Corner::TopLeft},
                                    {"top-right", TimeStamp::Corner::TopRight},
                                    {"bottom-left", TimeStamp::Corner::BottomLeft},
                                    {"bottom-right", TimeStamp::Corner::BottomRight}};

// The file of the font fontconfig finds best for the pattern, or empty.
std::string fontconfigFile() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return {};
  std::string file;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFontPattern));
  if (pattern && FcConfigSubstitute(config, pattern, FcMatchPattern)) {
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
      FcChar8* path = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        file = reinterpret_cast<const char*>(path);
      }
      FcPatternDestroy(match);
    }
  }
  if (pattern) FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return file;
}

std::shared_ptr<const std::string> readFont(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  auto bytes = std::make_shared<std::string>(std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>());
  if (bytes->empty() || bytes->size() > kMostFontBytes) return nullptr;
  return bytes;
}

// FreeType for one drawing: a library and a face are not to be shared between threads.
class Face {
 public:
  Face(const std::string& font, int pixels) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(font.data()),
                           static_cast<FT_Long>(font.size()), 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels)) != 0) {
      FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  FT_Face get() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// The code points of UTF-8 text; a byte that starts no sequence stands for itself.
std::vector<char32_t> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (i + extra >= text.size()) {
      points.push_back(lead);
      ++i;
      continue;
    }
    char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back(point);
    i += 1 + extra;
  }
  return points;
}

// Coverage of a line of text, 0 to 255 per pixel, with room of pad pixels on every side.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> cover;
  unsigned char at(int x, int y) const { return cover[static_cast<std::size_t>(y) * width + x]; }
};

Mask layOut(FT_Face face, std::string_view text, int pad) {
  const std::vector<char32_t> points = codePoints(text);
  const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
  const int descender = static_cast<int>(-face->size->metrics.descender >> 6);
  long advance = 0;
  for (const char32_t point : points) {
    if (FT_Load_Char(face, point, FT_LOAD_DEFAULT) != 0) continue;
    advance += face->glyph->advance.x;
  }
  Mask mask;
  mask.width = static_cast<int>(advance >> 6) + 2 * pad + 2;
  mask.height = ascender + descender + 2 * pad;
  mask.cover.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
  long pen = static_cast<long>(pad) << 6;
  const int baseline = pad + ascender;
  for (const char32_t point : points) {
    if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& shape = glyph->bitmap;
    const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
    const int top = baseline - glyph->bitmap_top;
    for (unsigned row = 0; row < shape.rows; ++row) {
      for (unsigned column = 0; column < shape.width; ++column) {
        const int x = left + static_cast<int>(column), y = top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= mask.width || y >= mask.height) continue;
        unsigned char& cell = mask.cover[static_cast<std::size_t>(y) * mask.width + x];
        cell = std::max(cell, shape.buffer[row * shape.pitch + column]);
      }
    }
    pen += glyph->advance.x;
  }
  return mask;
}

// The coverage grown by radius pixels in every direction: the outline under the text.
Mask grown(const Mask& text, int radius) {
  Mask out{text.width, text.height, std::vector<unsigned char>(text.cover.size(), 0)};
  for (int y = 0; y < text.height; ++y) {
    for (int x = 0; x < text.width; ++x) {
      unsigned char most = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (dx * dx + dy * dy > radius * radius + radius || sx < 0 || sy < 0 ||
              sx >= text.width || sy >= text.height) {
            continue;
          }
          most = std::max(most, text.at(sx, sy));
        }
      }
      out.cover[static_cast<std::size_t>(y) * out.width + x] = most;
    }
  }
  return out;
}

std::uint32_t blend(std::uint32_t under, std::uint32_t colour, unsigned cover) {
  std::uint32_t out = under & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const unsigned a = under >> shift & 0xFF, b = colour >> shift & 0xFF;
    out |= static_cast<std::uint32_t>((a * (255 - cover) + b * cover + 127) / 255) << shift;
  }
  return out;
}

struct StampFont {
  std::string file;
  // Shared read-only by every drawing thread.
  std::shared_ptr<const std::string> bytes;
};

Result<StampFont> findStampFont() {
  std::vector<std::string> candidates;
  if (std::string found = fontconfigFile(); !found.empty()) candidates.push_back(found);
  candidates.insert(candidates.end(), std::begin(kFallbackFonts), std::end(kFallbackFonts));
  for (const std::string& file : candidates) {
    auto bytes = readFont(file);
    if (bytes && Face(*bytes, TimeStamp::kSmallestPixels).get()) return StampFont{file, bytes};
  }
  return Status::failure(
      "No font for the stamp: fontconfig finds none and DejaVu Sans is not installed "
      "(install fonts-dejavu-core).");
}

// The font file and its bytes, found on first use and kept for the process.
const Result<StampFont>& stampFont() {
  static const Result<StampFont> found = findStampFont();
  return found;
}

}  // namespace

Result<TimeStamp> TimeStamp::make(std::string format, Corner corner) {
  if (format.empty()) return Status::failure("The stamp's format is empty.");
  return TimeStamp(std::move(format), corner);
}

std::shared_ptr<const TimeStamp> TimeStamp::fromSetting(const std::string& format) {
  Result<TimeStamp> stamp = make(format, Corner::BottomRight);
  return stamp ? std::make_shared<const TimeStamp>(std::move(stamp).value()) : nullptr;
}

Status TimeStamp::findFont() {
  return stampFont().status();
}

std::optional<TimeStamp::Corner> TimeStamp::cornerNamed(std::string_view name) {
  for (const NamedCorner& known : kCorners) {
    if (name == known.name) return known.corner;
  }
  return std::nullopt;
}

std::string TimeStamp::text(const FrameTime& time) const {
  const time_t seconds =
      static_cast<time_t>((time.epochMs - (time.epochMs % 1000 + 1000) % 1000) / 1000);
  std::tm fields{};
  tzset();
  localtime_r(&seconds, &fields);
  if (fields.tm_gmtoff != time.offsetSeconds) {
    // The process's zone had another offset: the camera's clock reads as UTC moved by its own.
    const time_t shifted = seconds + time.offsetSeconds;
    gmtime_r(&shifted, &fields);
    fields.tm_gmtoff = time.offsetSeconds;
    fields.tm_zone = "";
    fields.tm_isdst = 0;
  }
  char text[kMostTextBytes];
  const std::size_t length = std::strftime(text, sizeof text, format_.c_str(), &fields);
  return std::string(text, length);
}

Status TimeStamp::draw(Bitmap& picture, const FrameTime& time) const {
  if (picture.empty()) return {};
  const int pixels =
      std::max(kSmallestPixels, static_cast<int>(std::lround(picture.height() * kHeightShare)));
  const int radius = std::max(1, pixels / 12);
  const Result<StampFont>& font = stampFont();
  if (!font) return font.status();
  const Face face(*font->bytes, pixels);
  if (!face.get()) return Status::failure("Cannot draw the stamp with " + font->file + ".");
  const Mask mask = layOut(face.get(), text(time), radius);
  const Mask outline = grown(mask, radius);
  const int margin = pixels / 2;
  const bool right = corner_ == Corner::TopRight || corner_ == Corner::BottomRight;
  const bool bottom = corner_ == Corner::BottomLeft || corner_ == Corner::BottomRight;
  const int left = right ? picture.width() - margin - mask.width : margin;
  const int top = bottom ? picture.height() - margin - mask.height : margin;
  for (int y = 0; y < mask.height; ++y) {
    const int py = top + y;
    if (py < 0 || py >= picture.height()) continue;
    std::uint32_t* row = picture.row(py);
    for (int x = 0; x < mask.width; ++x) {
      const int px = left + x;
      if (px < 0 || px >= picture.width()) continue;
      std::uint32_t pixel = row[px];
      if (const unsigned dark = outline.at(x, y)) pixel = blend(pixel, kOutlineColour, dark);
      if (const unsigned light = mask.at(x, y)) pixel = blend(pixel, kTextColour, light);
      row[px] = pixel;
    }
  }
  return {};
}

}  // namespace kadrel
