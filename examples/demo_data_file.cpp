// The end of an experiment: the tracker's data file, which the recording went into, is closed
// and copied to this computer with receive_data_file. The library shows a progress dialog (a
// window of its own with OCUTRAX_DISPLAY=sdl); the demo also prints the progress, so that it can
// be followed where no window can be seen.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "demo_steps.h"
#include "ocutrax/ocutrax.h"

namespace {

constexpr char data_file[] = "demo.trk";

// Told of the copy's progress after each block: a line at every quarter of the file.
int quarters_printed = -1;
void print_progress(uint32_t received, int32_t size) {
    const int quarter = size > 0 ? static_cast<int>(4.0 * received / size) : 4;
    if (quarter > quarters_printed) {
        quarters_printed = quarter;
        std::printf("  copying: %u of %d bytes (%d %%)\n", received, size, quarter * 25);
    }
}

}  // namespace

void copy_data_file_home(const std::string& directory) {
    const int16_t closed = close_data_file();
    std::printf("tracker's data file closed: result %d\n", closed);
    // The copy runs while a window is adopted: its progress dialog belongs to the experiment
    // window, and a released window leaves the break state on, which would end the copy.
    ocutrax_window window = platform_create_window("Ocutrax demo", 0, 0, 1024, 768, nullptr);
    if (window == nullptr || init_expt_graphics(window, nullptr) != 0) {
        std::printf("cannot adopt a window for the copy\n");
        platform_destroy_window(window);
        return;
    }
    quarters_printed = -1;
    ocutrax_set_transfer_progress_hook(print_progress);
    const uint32_t start = current_time();
    // The directory flag: the file keeps the tracker's name for it.
    const int32_t copied = receive_data_file(data_file, directory.c_str(), 1);
    const uint32_t took = current_time() - start;
    ocutrax_set_transfer_progress_hook(nullptr);
    close_expt_graphics();
    platform_destroy_window(window);

    const std::string path = directory + "/" + data_file;
    struct stat on_disk {};
    if (copied < 0 || stat(path.c_str(), &on_disk) != 0) {
        std::printf("the data file was not copied: %d (%s)\n", copied, ocutrax_result_text(copied));
        return;
    }
    std::printf("data file copied home in %u ms: %s, %lld bytes\n", took, path.c_str(),
                static_cast<long long>(on_disk.st_size));
}
