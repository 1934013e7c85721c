// The exported calls of the data file's copy: receive_data_file, the edit dialog, and the
// progress hook. Each checks its arguments and calls one internal function, inside the C guard.
#include "entry/c_boundary.h"
#include "file_transfer_ui/edit_dialog.h"
#include "file_transfer_ui/progress.h"
#include "file_transfer_ui/receive_file.h"
#include "ocutrax/ocutrax.h"
#include "platform/handles.h"

extern "C" {

using ocutrax::guarded;
namespace ft = ocutrax::file_transfer_ui;
namespace pl = ocutrax::platform;

OCUTRAX_API int32_t receive_data_file(const char* tracker_name, const char* local_name,
                                      int16_t is_directory) {
    return guarded<int32_t>(ft::receive_not_possible, [&] {
        return ft::receive_data_file(tracker_name, local_name, is_directory != 0);
    });
}

OCUTRAX_API int16_t edit_dialog(ocutrax_window owner, const char* title, const char* prompt,
                                char* text, int16_t limit) {
    return guarded<int16_t>(-1, [&] {
        const pl::WindowId window = pl::fits(owner) ? pl::window_of(owner) : pl::no_window;
        return ft::run_text_dialog(window, title, prompt, text, limit);
    });
}

OCUTRAX_API int16_t ocutrax_set_transfer_progress_hook(ocutrax_transfer_progress hook) {
    return guarded<int16_t>(0, [&] {
        ft::set_progress_hook(hook);
        return int16_t{0};
    });
}

}  // extern "C"
