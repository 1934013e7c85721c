// Bitmaps of every depth drawn pixel by pixel for the bitmap tests, and a directory of files
// that each test starts empty and leaves removed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "platform/graphics.h"
#include "platform/handles.h"

namespace bitmaps_test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// A bottom-up bitmap of the platform; for 8 bits, with the given colour table.
class TestBitmap {
  public:
    TestBitmap(int32_t width, int32_t height, int bits,
               const std::vector<ocutrax::platform::PaletteEntry>& colours = {})
        : width_(width), height_(height), bits_(bits) {
        id_ = ocutrax::platform::create_dib_section({width, height, bits, colours});
        pixels_ = ocutrax::platform::bitmap_bits(id_);
    }
    ~TestBitmap() { ocutrax::platform::delete_object(id_); }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    ocutrax_bitmap handle() const { return ocutrax::platform::handle_of_bitmap(id_); }
    // The stored bytes of the pixel at (x, y), y from the top.
    uint8_t* at(int32_t x, int32_t y) {
        const int32_t stride = (width_ * (bits_ / 8) + 3) / 4 * 4;
        return pixels_ + static_cast<size_t>(height_ - 1 - y) * stride + x * (bits_ / 8);
    }
    // Fills a 24- or 32-bit bitmap with colour(x, y).
    void paint(const std::function<Rgb(int32_t, int32_t)>& colour) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                const Rgb c = colour(x, y);
                uint8_t* p = at(x, y);
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    }

  private:
    int32_t width_, height_;
    int bits_;
    ocutrax::platform::ObjectId id_ = 0;
    uint8_t* pixels_ = nullptr;
};

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ocutrax-bitmaps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

}  // namespace bitmaps_test
