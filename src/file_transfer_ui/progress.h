// The modeless progress dialog of a data file transfer: a text that says what is copied where,
// a bar that moves with the bytes received, and Cancel. Its Cancel (or closing it) is noted for
// the transfer's loop to see; a program may also be told of the progress itself (the progress
// hook), so that progress shows where no dialog window can be seen.
#pragma once

#include <cstdint>
#include <string>

#include "ocutrax/ocutrax.h"
#include "platform/types.h"

namespace ocutrax::file_transfer_ui {

// The bar's positions go up to 32000: the number of bits a size is shifted right by to fit
// (0 for up to 32000 bytes).
constexpr int32_t progress_bar_limit = 32000;
int progress_shift_for(int32_t size);

// The progress text, cut to 151 characters.
std::string progress_text(const std::string& tracker_name, const std::string& file_title,
                          int32_t size);

// Shows the dialog for a file of this size, owned by the experiment window (none: the dialog
// has no owner); the transfer goes on without it when it cannot be shown. Clears the cancel.
void show_progress(const std::string& tracker_name, const std::string& file_title, int32_t size);
// Moves the bar to the bytes received and lets the dialog handle its input.
void update_progress(uint32_t received);
// Closes the dialog (also a cancel, for whoever still looks).
void close_progress();
platform::WindowId progress_dialog();
bool progress_cancelled();

void set_progress_hook(ocutrax_transfer_progress hook);

}  // namespace ocutrax::file_transfer_ui
