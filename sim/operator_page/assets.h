// The operator page's files (page.html, page.css, page.js in this folder), built into the
// program: embed.cmake turns them into a source file when the simulator is built, so nothing is
// read from disk or fetched at run time.
#pragma once

#include <span>
#include <string_view>

namespace ocutrax_sim {

struct PageAsset {
    std::string_view path;  // "/" for page.html, else "/" and the file's name
    std::string_view content_type;
    std::string_view body;
};

std::span<const PageAsset> page_assets();

}  // namespace ocutrax_sim
