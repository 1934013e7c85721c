// Laying out the manual page and the README's tables from the tables they are made of.
#pragma once

#include <string>
#include <string_view>

namespace ocutrax_sim {

inline constexpr std::size_t page_width = 97;

// The text as lines of at most page_width characters (a longer word stands alone), each after
// indent spaces, the first after `first` (which is padded to indent when shorter; when it is
// longer the text starts on the next line). Every line ends in a newline.
std::string wrapped(std::string_view first, std::string_view text, std::size_t indent);
// A Markdown table cell: '|' escaped.
std::string markdown_cell(std::string_view text);

}  // namespace ocutrax_sim
