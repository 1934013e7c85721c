// Saving bitmaps as image files, each read back by an independent reader and compared pixel by
// pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bitmap_fixture.h"
#include "bitmaps/capture.h"
#include "image_reader.h"
#include "ocutrax/ocutrax.h"

using bitmaps_test::Rgb;
using bitmaps_test::TestBitmap;
using ocutrax_test::read_image;
namespace bm = ocutrax::bitmaps;

namespace {

class Save : public bitmaps_test::FilesTest {};

// Red depends only on the column and green only on the row, so shifted, mirrored or swapped pixels
// show up. On a 20 x 12 bitmap nothing wraps: red reaches 19 x 12 = 228, green 11 x 20 = 220, and
// blue falls no lower than 255 - 95 - 33 = 127.
Rgb pattern(int32_t x, int32_t y) {
    return {static_cast<uint8_t>(x * 12), static_cast<uint8_t>(y * 20),
            static_cast<uint8_t>(255 - x * 5 - y * 3)};
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Save, EveryFormatReadsBackAsTheBitmap) {
    struct Case {
        const char* name;
        const char* format;
        int tolerance;  // largest difference of a channel
    };
    TestBitmap bitmap(20, 12, 32);
    bitmap.paint(pattern);
    // Extensions are tried in lower case and wholly in upper case; a mixed one is refused in a
    // later test. JPEG loses detail, so only its cases have a tolerance above 0.
    for (const Case c :
         {Case{"pic.bmp", "BMP", 0}, Case{"pic.png", "PNG", 0}, Case{"PIC.TIF", "TIFF", 0},
          Case{"pic.tiff", "TIFF", 0}, Case{"pic.jpg", "JPEG", 48}, Case{"pic.jpeg", "JPEG", 48}}) {
        SCOPED_TRACE(c.name);
        // Four zeros for the region mean the whole bitmap: origin 0,0 and no size given.
        ASSERT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, c.name, dir.c_str(), 0), 0);
        const auto image = read_image(file(c.name));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->format, c.format);
        EXPECT_EQ(image->mode, "RGB");  // 24 bits: the fourth byte is dropped
        ASSERT_EQ(image->width, 20);
        ASSERT_EQ(image->height, 12);
        long total = 0;
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 20; ++x) {
                const Rgb want = pattern(x, y);
                const uint8_t* got = image->pixel(x, y);
                const int d[3] = {std::abs(got[0] - want.r), std::abs(got[1] - want.g),
                                  std::abs(got[2] - want.b)};
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LE(d[k], c.tolerance) << x << "," << y;
                    total += d[k];
                }
            }
        }
        // The sum covers 20 x 12 x 3 = 720 channel values. For JPEG the limit is 720 x 6 = 4320, a
        // mean error of 6, so single values may be off by 48 but not many of them. For the other
        // formats it is 0.
        EXPECT_LE(total, 20 * 12 * 3 * (c.tolerance / 8));  // and close on the whole
    }
}

TEST_F(Save, SixteenBitPixelsWidenToTwentyFourBits) {
    TestBitmap bitmap(2, 1, 16);
    // Stores a pixel with its low byte first. 0x7C0F, the second one below, becomes the bytes 0x0F
    // and 0x7C.
    auto put = [&](int x, uint16_t v) {
        bitmap.at(x, 0)[0] = static_cast<uint8_t>(v);
        bitmap.at(x, 0)[1] = static_cast<uint8_t>(v >> 8);
    };
    // Each channel is 31, which widens to 31 x 8 + 31 / 4 = 255, so full white stays full white.
    put(0, 0x7FFF);                      // white
    put(1, (31 << 10) | (0 << 5) | 15);  // red 31, green 0, blue 15
    ASSERT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "w.png", dir.c_str(), 0), 0);
    const auto image = read_image(file("w.png"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->mode, "RGB");
    EXPECT_EQ(std::vector<uint8_t>(image->rgb.begin(), image->rgb.end()),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 123}));  // 15 x 8 + 15 / 4 = 123
}

TEST_F(Save, EightBitBitmapsKeepTheirColourTableExceptInJpeg) {
    // The three channels of an entry follow different rules, so a table written in the wrong
    // channel order is noticed. Entry 200 is red 200, green 55, blue 100.
    std::vector<ocutrax::platform::PaletteEntry> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                           static_cast<uint8_t>(i / 2), 0};
    }
    TestBitmap bitmap(16, 8, 8, colours);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            *bitmap.at(x, y) = static_cast<uint8_t>(x < 8 ? 40 : 200);
        }
    }
    ASSERT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "p.bmp", dir.c_str(), 0), 0);
    auto image = read_image(file("p.bmp"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->mode, "P");
    // The table must reach entry 200, the highest index used, before it is read below. Each entry
    // takes three bytes.
    ASSERT_GE(image->palette.size(), 3u * 201);
    EXPECT_EQ(image->palette[3 * 200], 200);
    EXPECT_EQ(image->palette[3 * 200 + 1], 55);
    EXPECT_EQ(image->palette[3 * 200 + 2], 100);
    // The reader's pixel gives the colour looked up in the table and not the index: at x = 12 the
    // index is 200, and its green is 255 - 200 = 55.
    EXPECT_EQ(image->pixel(3, 2)[0], 40);
    EXPECT_EQ(image->pixel(12, 5)[1], 55);

    ASSERT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "p.jpg", dir.c_str(), 0), 0);
    image = read_image(file("p.jpg"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->mode, "RGB");
    // JPEG comes back as plain colours, so the table's values are expected only roughly. Both
    // points lie well away from x = 8, where the two flat halves meet and compression blurs them.
    EXPECT_NEAR(image->pixel(2, 4)[0], 40, 24);
    EXPECT_NEAR(image->pixel(13, 4)[1], 55, 24);
}

TEST_F(Save, NamesWithNoFormatOrTooLongAreRefusedAndWriteNothing) {
    TestBitmap bitmap(4, 4, 24);
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "Pic.Bmp", dir.c_str(), 0), -1);
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "pic", dir.c_str(), 0), -1);
    // The extension is a valid one, so what is refused here is the length of 264 characters.
    const std::string long_name = std::string(260, 'n') + ".png";
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, long_name.c_str(), dir.c_str(), 0), -1);
    // This is checked before any call that may succeed, and shows that the refusals leave no empty
    // or partial file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
    // No name: nothing to do.
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, nullptr, dir.c_str(), 0), 0);
    EXPECT_EQ(bitmap_save(nullptr, 0, 0, 0, 0, "pic.png", dir.c_str(), 0), -1);
}

TEST_F(Save, ARegionOfNoSizeRunsToTheBitmapsEdges) {
    TestBitmap bitmap(20, 12, 24);
    bitmap.paint(pattern);
    // With no size given, the region takes what is left after its origin: 20 - 5 = 15 columns and
    // 12 - 3 = 9 rows.
    ASSERT_EQ(bitmap_save(bitmap.handle(), 5, 3, 0, 0, "part.png", dir.c_str(), 0), 0);
    auto image = read_image(file("part.png"));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 15);
    ASSERT_EQ(image->height, 9);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 15; ++x) {
            // Pixel 0,0 of the file must be pixel 5,3 of the bitmap, which proves that the origin
            // is applied and not just the size.
            const Rgb want = pattern(x + 5, y + 3);
            ASSERT_EQ(image->pixel(x, y)[0], want.r);
            ASSERT_EQ(image->pixel(x, y)[2], want.b);
        }
    }
    // A region running past the edges is cut at them; one outside the bitmap is refused.
    ASSERT_EQ(bitmap_save(bitmap.handle(), 18, 10, 8, 8, "corner.png", dir.c_str(), 0), 0);
    // Of the 8 x 8 asked for at 18,10, only 20 - 18 = 2 columns and 12 - 10 = 2 rows exist.
    image = read_image(file("corner.png"));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 2);
    // Column 20 is the first one past the right edge, as the last is 19. An origin outside the
    // bitmap is refused and not moved to the edge, on either side.
    EXPECT_EQ(bitmap_save(bitmap.handle(), 20, 0, 4, 4, "out.png", dir.c_str(), 0), -1);
    EXPECT_EQ(bitmap_save(bitmap.handle(), -1, 0, 4, 4, "out.png", dir.c_str(), 0), -1);
}

TEST_F(Save, AnExistingFileIsKeptWhenAskedAndReplacedOtherwise) {
    TestBitmap bitmap(4, 4, 24);
    { std::ofstream(file("keep.png")) << "not a picture"; }
    // Keeping the file counts as success, so a caller cannot tell from the result 0 whether
    // anything was written.
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "keep.png", dir.c_str(),
                          OCUTRAX_SAVE_KEEP_EXISTING),
              0);
    // The old content is no image, so any write by the save would change it.
    EXPECT_EQ(slurp(file("keep.png")), "not a picture");
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "keep.png", dir.c_str(), 0), 0);
    EXPECT_TRUE(read_image(file("keep.png")).has_value());
}

TEST_F(Save, MissingDirectoriesAreMadeAndBackslashesAreSeparators) {
    TestBitmap bitmap(4, 4, 24);
    // The name mixes both separators and leads through two directories that do not exist yet,
    // which the flag has made before the file is written.
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, "new\\deeper/pic.bmp", dir.c_str(),
                          OCUTRAX_SAVE_MAKE_PATH),
              0);
    EXPECT_TRUE(read_image(file("new/deeper/pic.bmp")).has_value());
    // A full path ignores the directory.
    EXPECT_EQ(bitmap_save(bitmap.handle(), 0, 0, 0, 0, file("full.tif").c_str(), "/nowhere", 0), 0);
    EXPECT_TRUE(read_image(file("full.tif")).has_value());
}

TEST(Capture, DepthsItCannotConvertAreRefused) {
    // 64 bytes are enough for both depths that are converted: 4 x 4 pixels take 32 bytes at 16
    // bits and 16 bytes at 8 bits.
    std::vector<uint8_t> pixels(64, 0);
    struct Case {
        int bits;
        bool rgb555;
        int result;
    };
    // Sixteen bits are accepted only when the source is marked rgb555, since the depth alone does
    // not tell how the bits are shared among the channels.
    for (const Case c : {Case{1, true, -1}, Case{4, true, -1}, Case{16, false, -1},
                         Case{16, true, 0}, Case{8, true, 0}}) {
        SCOPED_TRACE(c.bits);
        bm::SourceBitmap source;
        source.bits = pixels.data();
        source.width = 4;
        source.height = 4;
        source.bits_per_pixel = c.bits;
        source.rgb555 = c.rgb555;
        bm::BitmapBuffer buffer;
        EXPECT_EQ(bm::capture_bitmap_region(source, bm::Region{0, 0, 4, 4}, buffer), c.result);
        // The release follows refused captures as well as successful ones, and each case starts
        // with a new buffer.
        bm::release_bitmap_buffer(buffer);
    }
}

}  // namespace
