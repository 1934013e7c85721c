// What the tests of the data file's copy share: an experiment window that queues the keys it
// gets (as an experiment program's window does), the headless backend's dialogs and notices
// cleared, and a directory of the test's own for the copies.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/graphics_environment.h"
#include "input/break_state.h"
#include "input/key_queue.h"
#include "input/pumps.h"
#include "ocutrax/ocutrax.h"
#include "platform/headless/headless.h"
#include "platform/notice.h"
#include "platform/screen.h"
#include "platform/windows.h"
#include "simulator_link.h"

namespace ocutrax_test {

namespace fs = std::filesystem;
namespace pl = ocutrax::platform;

inline std::vector<uint8_t> pattern(size_t size, unsigned seed = 1) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a directory, sorted: a copy that failed leaves none of its own.
inline std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> notice_texts() {
    std::vector<std::string> texts;
    for (const auto& n : pl::shown_notices()) {
        texts.push_back(n.text);
    }
    return texts;
}

// The experiment window's procedure: its keys go to the key queue.
inline intptr_t queue_keys(pl::WindowId, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    ocutrax::input::process_key_message(message, wparam, lparam);
    return 0;
}

class ReceiveLink : public SimulatorLink {
  protected:
    void SetUp() override {
        pl::reset_windows();
        ASSERT_TRUE(pl::set_screen_mode({800, 600, 32, 60.0}));
        window = pl::create_window(
            {"expt", {0, 0, 800, 600}, true, true, pl::no_window, queue_keys, false});
        ASSERT_EQ(ocutrax::display::init_graphics(window, nullptr), 0);
        ocutrax::input::flush_keys();
        pl::clear_notices();
        pl::headless::clear_shown_dialogs();
        pl::headless::script_dialogs({});
        char name[] = "/tmp/ocutrax-receive-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        SimulatorLink::SetUp();
    }
    void TearDown() override {
        SimulatorLink::TearDown();
        ocutrax::display::close_graphics();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    std::string in_dir(const std::string& name) const { return dir + "/" + name; }
    std::vector<pl::headless::ShownDialog> dialogs_of(pl::DialogKind kind) const {
        std::vector<pl::headless::ShownDialog> out;
        for (const auto& d : pl::headless::shown_dialogs()) {
            if (d.kind == kind) {
                out.push_back(d);
            }
        }
        return out;
    }
    // The offsets of the block requests the simulated tracker received.
    std::vector<uint32_t> block_requests() const {
        std::vector<uint32_t> offsets;
        for (const auto& r : sim->received()) {
            if (r.bytes.size() >= 26 && r.bytes[0] == 1 && r.bytes[25] == 60) {
                offsets.push_back(uint32_t(r.bytes[20]) << 24 | uint32_t(r.bytes[21]) << 16 |
                                  uint32_t(r.bytes[22]) << 8 | r.bytes[23]);
            }
        }
        return offsets;
    }

    pl::WindowId window = pl::no_window;
    std::string dir;
};

}  // namespace ocutrax_test
