/*
 * Runs a Python script through the shell and parses the text it prints into an image. The output
 * is read as six whitespace-separated fields, the last two being hex strings decoded to bytes. A
 * failed start, a nonzero exit, a missing field or a wrong pixel count gives nothing.
 */
#include "image_reader.h"

#include <cstdio>
#include <sstream>

namespace ocutrax_test {

namespace {

std::vector<uint8_t> from_hex(const std::string& hex) {
    std::vector<uint8_t> out;
    // Two digits make one byte, so "ff80" gives 255 and 128; an odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string directory_of(const std::string& file) {
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

std::optional<ImageFile> read_image(const std::string& path) {
    const std::string command = "/usr/bin/python3 '" + directory_of(__FILE__) +
                                "/read_image.py' '" + path + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) {
        return std::nullopt;
    }
    std::string text;
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, out)) > 0) {
        text.append(chunk, n);
    }
    if (pclose(out) != 0) {
        return std::nullopt;
    }
    std::istringstream lines(text);
    ImageFile image;
    std::string palette;
    std::string pixels;
    lines >> image.format >> image.mode >> image.width >> image.height >> palette >> pixels;
    if (!lines) {
        return std::nullopt;
    }
    if (palette != "-") {
        image.palette = from_hex(palette);
    }
    image.rgb = from_hex(pixels);
    // Three bytes per pixel: a 4 by 2 image must decode to exactly 24 bytes.
    if (image.rgb.size() != 3 * static_cast<size_t>(image.width) * image.height) {
        return std::nullopt;
    }
    return image;
}

}  // namespace ocutrax_test
