#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kadrel {

// Codes a small input as one zlib stream (RFC 1950) of a single deflate block that holds only
// literals under a Huffman code made for that input (RFC 1951, dynamic codes). Where a search
// for repeated strings finds next to nothing, as in camera grain, this is as small as what a
// fast search gives and takes a fraction of its time: it counts the bytes, builds the code and
// writes each byte's code, with no search at all.
//
// One instance per thread; the bytes depend only on the input.
class LiteralCoder {
 public:
  // Bytes past room that code() may overwrite.
  static constexpr std::size_t kSlack = 8;

  // Writes the stream of the size bytes at data to out and returns its length, or returns 0
  // (writing nothing) when the stream would need more than room bytes; out has room + kSlack
  // bytes.
  std::size_t code(const unsigned char* data, std::size_t size, unsigned char* out,
                   std::size_t room);

 private:
  // The literals 0 to 255 and the end of the block.
  static constexpr int kLiterals = 257;
  // Code lengths, then the lengths of the two distance codes, which are never used: readers
  // want at least one, and two of one bit each make a complete code that every reader takes.
  static constexpr int kLengths = kLiterals + 2;

  struct Run {
    std::uint8_t symbol;
    std::uint8_t extra;
  };

  void countBytes(const unsigned char* data, std::size_t size);
  void lengthRuns();

  std::array<std::uint32_t, kLiterals> counts_{};
  std::array<std::uint8_t, kLengths> lengths_{};
  std::array<std::uint16_t, kLiterals> codes_{};
  // The code lengths as the symbols of the code-length alphabet, with their extra bits.
  std::vector<Run> runs_;
  std::array<std::uint32_t, 19> runCounts_{};
  std::array<std::uint8_t, 19> runLengths_{};
  std::array<std::uint16_t, 19> runCodes_{};
};

}  // namespace kadrel
