#include "camera/image_hooks.h"

#include <atomic>

#include "entry/load.h"

namespace ocutrax::camera {

namespace {

// Plain atomics need no destructor: nothing here outlives the library's unload.
std::atomic<ocutrax_setup_image_display_hook> setup_hook{nullptr};
std::atomic<ocutrax_image_title_hook> title_hook{nullptr};
std::atomic<ocutrax_draw_image_line_hook> line_hook{nullptr};
std::atomic<ocutrax_set_image_palette_hook> palette_hook{nullptr};
std::atomic<ocutrax_exit_image_display_hook> exit_hook{nullptr};
// The four sides packed in one word, so the display never reads a half-set position.
std::atomic<uint64_t> position_word{0};

// Every hook unset, as a program finds them when the library is loaded.
void clear_hooks() {
    setup_hook.store(nullptr);
    title_hook.store(nullptr);
    line_hook.store(nullptr);
    palette_hook.store(nullptr);
    exit_hook.store(nullptr);
}

[[maybe_unused]] const bool cleared_at_load = entry::at_load(clear_hooks);

}  // namespace

ImageHooks image_hooks() {
    return {setup_hook.load(), title_hook.load(), line_hook.load(), palette_hook.load(),
            exit_hook.load()};
}

void set_setup_hook(ocutrax_setup_image_display_hook hook) {
    setup_hook.store(hook);
}
void set_title_hook(ocutrax_image_title_hook hook) {
    title_hook.store(hook);
}
void set_line_hook(ocutrax_draw_image_line_hook hook) {
    line_hook.store(hook);
}
void set_palette_hook(ocutrax_set_image_palette_hook hook) {
    palette_hook.store(hook);
}
void set_exit_hook(ocutrax_exit_image_display_hook hook) {
    exit_hook.store(hook);
}

CameraPosition camera_image_position() {
    const uint64_t w = position_word.load();
    auto side = [w](int shift) { return static_cast<int16_t>(static_cast<uint16_t>(w >> shift)); };
    return {side(48), side(32), side(16), side(0)};
}

void set_camera_image_position(const CameraPosition& p) {
    auto side = [](int16_t v) { return uint64_t{static_cast<uint16_t>(v)}; };
    position_word.store(side(p.left) << 48 | side(p.top) << 32 | side(p.right) << 16 |
                        side(p.bottom));
}

}  // namespace ocutrax::camera
