/*
 * Lays out plain text for a page of fixed width with a hanging indent, and escapes text for
 * Markdown tables.
 */
#include "text_layout.h"

namespace ocutrax_sim {

std::string wrapped(std::string_view first, std::string_view text, std::size_t indent) {
    std::string out;
    std::string line(first);
    // At least one blank must separate first from the text: with indent 10, nine characters share
    // the line and ten get their own.
    if (line.size() + 1 > indent) {
        out += line + "\n";
        line.clear();
    }
    line.resize(indent, ' ');
    bool empty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string_view word =
            text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) {
            continue;
        }
        // A word too long for the page is still placed on an empty line, so it overruns rather
        // than leaving a blank line before it.
        if (!empty && line.size() + 1 + word.size() > page_width) {
            out += line + "\n";
            line.assign(indent, ' ');
            empty = true;
        }
        if (!empty) {
            line += ' ';
        }
        line += word;
        empty = false;
    }
    out += line + "\n";
    return out;
}

std::string markdown_cell(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace ocutrax_sim
