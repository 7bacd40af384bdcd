#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kadrel {

// The lines of text, each broken at blanks into lines of at most width characters; a word
// longer than width keeps a line of its own.
[[nodiscard]] std::vector<std::string> wrapped(std::string_view text, std::size_t width);

// Where the texts of a help's entries begin on a line width characters wide: at preferred, moved
// left on a narrow terminal so that the texts keep room.
[[nodiscard]] std::size_t helpColumn(std::size_t preferred, std::size_t width);

// One entry of a help: its name from the left margin, its text wrapped from column to width
// (on the next line when the name reaches the column).
[[nodiscard]] std::string helpEntry(std::string_view name, std::string_view text,
                                    std::size_t column, std::size_t width);

}  // namespace kadrel
