// Makes the library's two pictures and writes each as a C++ source compiled into the library:
//   the splash picture (resource 122): 400 x 300 pixels in 16 colours, an eye with a scan path of
//     fixations and saccades over a dithered night-blue sky, the name OCUTRAX in block letters,
//     and a light strip at the bottom on which the splash window writes the version;
//   the icon "ocutrax_icon": 32 x 32 pixels with transparency, the same eye.
// Run at build time: make_pictures SPLASH.cpp ICON.cpp
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t red, green, blue;
};

// The sixteen colours, by index.
enum Ink : uint8_t {
    black,
    deep_navy,
    navy,
    blue,
    sky,
    teal,
    light_cyan,
    white,
    light_grey,
    mid_grey,
    dark_grey,
    orange,
    yellow,
    red,
    green,
    pale_blue,
};

constexpr std::array<Rgb, 16> palette{{
    {0, 0, 0},
    {10, 20, 60},
    {20, 40, 100},
    {30, 70, 150},
    {70, 130, 200},
    {0, 150, 160},
    {120, 210, 220},
    {255, 255, 255},
    {222, 226, 232},
    {150, 160, 170},
    {70, 75, 85},
    {245, 150, 30},
    {250, 220, 80},
    {220, 50, 40},
    {60, 180, 90},
    {200, 220, 245},
}};

class Canvas {
  public:
    Canvas(int width, int height, uint8_t ink)
        : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), ink) {}

    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t at(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    void set(int x, int y, uint8_t ink) {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) {
            pixels_[static_cast<size_t>(y * width_ + x)] = ink;
        }
    }
    void box(int left, int top, int right, int bottom, uint8_t ink) {
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                set(x, y, ink);
            }
        }
    }
    void disc(double cx, double cy, double r, uint8_t ink) {
        for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y) {
            for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r) {
                    set(x, y, ink);
                }
            }
        }
    }
    // A line of the given thickness, every `dash` pixels of its length drawn and as many left.
    void line(double x0, double y0, double x1, double y1, double thickness, uint8_t ink,
              double dash = 0) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        for (double t = 0; t <= length; t += 0.5) {
            if (dash > 0 && std::fmod(t, 2 * dash) >= dash) {
                continue;
            }
            disc(x0 + (x1 - x0) * t / length, y0 + (y1 - y0) * t / length, thickness / 2, ink);
        }
    }

  private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
};

// An eye looking a little to the right: the white between two arcs, the iris with its rim and
// streaks, the pupil and a highlight; outlined in black `outline` pixels wide (0: none).
void draw_eye(Canvas& c, double cx, double cy, double half_width, double half_height, int outline) {
    const double iris = half_height * 0.68;
    const double ix = cx + half_width * 0.08;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const double u = (x + 0.5 - cx) / half_width;
            const double v = (y + 0.5 - cy) / half_height;
            if (std::fabs(u) >= 1.0) {
                continue;
            }
            // The lids: two arcs meeting at the corners of the eye.
            const double lid = 1.0 - u * u;
            const double edge = std::fabs(v) - lid;
            if (edge > 0.0) {
                continue;
            }
            const bool rim = outline > 0 && edge > -outline / half_height;
            const double r = std::hypot(x + 0.5 - ix, y + 0.5 - cy);
            uint8_t ink = white;
            if (r <= iris) {
                const double angle = std::atan2(y + 0.5 - cy, x + 0.5 - ix);
                const bool streak = std::fmod(angle * 12 / 3.14159265 + 24, 2.0) < 0.55;
                ink = r > iris * 0.86 ? blue : (streak && r > iris * 0.5 ? light_cyan : teal);
                if (r <= iris * 0.42) {
                    ink = black;
                }
            }
            c.set(x, y, rim ? uint8_t{black} : ink);
        }
    }
    c.disc(ix - iris * 0.3, cy - iris * 0.32, iris * 0.15, white);
}

// Block letters of five by seven cells.
const char* glyph(char letter) {
    switch (letter) {
        case 'O':
            return ".###.#...##...##...##...##...#.###.";
        case 'C':
            return ".#####....#....#....#....#.....####";
        case 'U':
            return "#...##...##...##...##...##...#.###.";
        case 'T':
            return "#####..#....#....#....#....#....#..";
        case 'R':
            return "####.#...##...#####.#.#..#..#.#...#";
        case 'A':
            return ".###.#...##...#######...##...##...#";
        case 'X':
            return "#...##...#.#.#...#...#.#.#...##...#";
        default:
            return "";
    }
}

void draw_word(Canvas& c, const std::string& word, int left, int top, int cell, int gap,
               uint8_t ink, uint8_t shadow) {
    for (int pass = 0; pass < 2; ++pass) {
        const int offset = pass == 0 ? 3 : 0;
        int x = left;
        for (char letter : word) {
            const std::string g = glyph(letter);
            for (size_t i = 0; i < g.size(); ++i) {
                if (g[i] == '#') {
                    const int gx = x + static_cast<int>(i % 5) * cell + offset;
                    const int gy = top + static_cast<int>(i / 5) * cell + offset;
                    c.box(gx, gy, gx + cell, gy + cell, pass == 0 ? shadow : ink);
                }
            }
            x += 5 * cell + gap;
        }
    }
}

Canvas splash() {
    constexpr int width = 400;
    constexpr int height = 300;
    constexpr int strip = 256;  // where the light strip for the version begins
    Canvas c(width, height, deep_navy);
    // The sky: deep navy at the top to blue above the strip, ordered dithering between the three.
    constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const uint8_t shades[] = {deep_navy, navy, blue};
    for (int y = 0; y < strip; ++y) {
        const double level = 2.0 * y / (strip - 1);
        const int base = static_cast<int>(level);
        const double fraction = level - base;
        for (int x = 0; x < width; ++x) {
            const bool up = fraction * 16 > bayer[y % 4][x % 4] + 0.5;
            c.set(x, y, shades[std::min(2, base + (up ? 1 : 0))]);
        }
    }
    // A few stars.
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 97 + 13) % width;
        const int y = (i * 61 + 7) % 170;
        c.set(x, y, i % 3 == 0 ? pale_blue : sky);
    }
    // A scan path: saccades as dashed lines between fixations, drawn under the eye.
    const double path[][2] = {{34, 46}, {88, 150}, {150, 28}, {262, 30}, {330, 152}, {372, 52}};
    for (size_t i = 0; i + 1 < std::size(path); ++i) {
        c.line(path[i][0], path[i][1], path[i + 1][0], path[i + 1][1], 2, yellow, 4);
    }
    for (size_t i = 0; i < std::size(path); ++i) {
        c.disc(path[i][0], path[i][1], 7 + static_cast<double>(i % 3), orange);
        c.disc(path[i][0], path[i][1], 3, yellow);
    }
    draw_eye(c, 200, 98, 112, 58, 3);
    // A calibration target at the gaze's last fixation point.
    c.disc(372, 52, 4, white);
    c.disc(372, 52, 1.5, red);
    // The name, centred.
    const std::string name = "OCUTRAX";
    constexpr int cell = 6;
    constexpr int gap = 8;
    const int word =
        static_cast<int>(name.size()) * 5 * cell + (static_cast<int>(name.size()) - 1) * gap;
    draw_word(c, name, (width - word) / 2, 176, cell, gap, white, black);
    // The strip, edged in teal, with a small eye-tracker's green light at its right.
    c.box(0, strip, width, height, light_grey);
    c.box(0, strip, width, strip + 3, teal);
    c.box(0, height - 2, width, height, mid_grey);
    c.disc(378, 279, 5, dark_grey);
    c.disc(378, 279, 3, green);
    return c;
}

// The icon's eye on a transparent ground; 0xAARRGGBB.
std::vector<uint32_t> icon(int size) {
    Canvas c(size, size, 255);  // 255: no ink, transparent
    draw_eye(c, size / 2.0, size / 2.0, size * 0.47, size * 0.30, 1);
    std::vector<uint32_t> out;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const uint8_t ink = c.at(x, y);
            if (ink >= palette.size()) {
                out.push_back(0);
                continue;
            }
            const Rgb& p = palette[ink];
            out.push_back(0xFF000000u | (uint32_t{p.red} << 16) | (uint32_t{p.green} << 8) |
                          p.blue);
        }
    }
    return out;
}

bool write_file(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr) {
        std::perror(temporary.c_str());
        return false;
    }
    const bool written = std::fputs(text.c_str(), out) >= 0 && std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string number_list(const std::vector<uint32_t>& values, const char* format, int per_line) {
    std::string out;
    char item[16];
    for (size_t i = 0; i < values.size(); ++i) {
        std::snprintf(item, sizeof item, format, values[i]);
        out += (i % static_cast<size_t>(per_line) == 0 ? "\n    " : " ");
        out += item;
        out += ",";
    }
    return out;
}

std::string splash_source() {
    const Canvas c = splash();
    // Four bits a pixel, two a byte, the left one in the high bits, as a 16-colour bitmap keeps
    // them; rows from the top.
    std::vector<uint32_t> packed;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); x += 2) {
            packed.push_back(static_cast<uint32_t>((c.at(x, y) << 4) | c.at(x + 1, y)));
        }
    }
    std::vector<uint32_t> colours;
    for (const Rgb& p : palette) {
        colours.insert(colours.end(), {p.red, p.green, p.blue});
    }
    return "// The splash picture, made by resources/make_pictures.cpp at build time.\n"
           "#include \"experiment/splash_picture.h\"\n\n"
           "namespace ocutrax::experiment {\n\nnamespace {\n\n"
           "constexpr uint8_t colours[48] = {" +
           number_list(colours, "%u", 12) + "\n};\n\nconstexpr uint8_t pixels[" +
           std::to_string(packed.size()) + "] = {" + number_list(packed, "0x%02X", 16) +
           "\n};\n\n}  // namespace\n\n"
           "const SplashPicture& splash_picture() {\n"
           "    static constexpr SplashPicture picture{" +
           std::to_string(c.width()) + ", " + std::to_string(c.height()) +
           ", colours, pixels};\n    return picture;\n}\n\n}  // namespace ocutrax::experiment\n";
}

std::string icon_source() {
    constexpr int size = 32;
    return "// The library's icon, made by resources/make_pictures.cpp at build time.\n"
           "#include \"platform/library_icon.h\"\n\n"
           "namespace ocutrax::platform {\n\nnamespace {\n\n"
           "constexpr uint32_t pixels[" +
           std::to_string(size * size) + "] = {" + number_list(icon(size), "0x%08X", 8) +
           "\n};\n\n}  // namespace\n\n"
           "const LibraryIcon& library_icon() {\n"
           "    static constexpr LibraryIcon icon{" +
           std::to_string(size) + ", " + std::to_string(size) +
           ", pixels};\n    return icon;\n}\n\n}  // namespace ocutrax::platform\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_pictures SPLASH.cpp ICON.cpp\n");
        return 2;
    }
    return write_file(argv[1], splash_source()) && write_file(argv[2], icon_source()) ? 0 : 1;
}
