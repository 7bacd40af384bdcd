#pragma once

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kadrel::testing {

// What libspng, a reader independent of ours, finds of a frame's time in PNG bytes: the tIME
// chunk and the text chunks.
struct PngTimeChunks {
  std::optional<spng_time> time;
  std::vector<std::pair<std::string, std::string>> texts;

  // The text of the "Creation Time" chunk, empty when there is none.
  std::string creationTime() const {
    for (const auto& [keyword, text] : texts) {
      if (keyword == "Creation Time") return text;
    }
    return {};
  }
};

inline PngTimeChunks readTimeChunks(const std::string& bytes) {
  PngTimeChunks found;
  spng_ctx* ctx = spng_ctx_new(0);
  EXPECT_EQ(spng_set_png_buffer(ctx, bytes.data(), bytes.size()), 0);
  std::size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size), 0);
  std::vector<unsigned char> pixels(size);
  // Chunks after the picture data are read only with the picture.
  EXPECT_EQ(spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0), 0);
  spng_time time{};
  if (spng_get_time(ctx, &time) == 0) found.time = time;
  std::uint32_t count = 0;
  if (spng_get_text(ctx, nullptr, &count) == 0) {
    std::vector<spng_text> texts(count);
    EXPECT_EQ(spng_get_text(ctx, texts.data(), &count), 0);
    for (const spng_text& text : texts) {
      found.texts.emplace_back(text.keyword, std::string(text.text, text.length));
    }
  }
  spng_ctx_free(ctx);
  return found;
}

}  // namespace kadrel::testing
