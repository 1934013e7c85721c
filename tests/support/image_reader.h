// Reads an image file back with Python's Pillow (tests/support/read_image.py), a reader that
// shares nothing with the library's writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ocutrax_test {

struct ImageFile {
    std::string format;  // "BMP", "PNG", "TIFF", "JPEG"
    std::string mode;    // "RGB", "P" (a colour table), "L"
    int width = 0;
    int height = 0;
    std::vector<uint8_t> palette;  // red, green, blue per entry when mode is "P"
    std::vector<uint8_t> rgb;      // top row first
    const uint8_t* pixel(int x, int y) const {
        return rgb.data() + 3 * (static_cast<size_t>(y) * width + x);
    }
};

// Nothing when the file cannot be read as an image.
std::optional<ImageFile> read_image(const std::string& path);

}  // namespace ocutrax_test
