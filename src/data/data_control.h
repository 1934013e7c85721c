// Switching the tracker's real-time data on and off: link data with its start command, playback
// of the last recording, the data reset and the switch of what is queued. Application thread.
#pragma once

#include <cstdint>

namespace ocutrax::data {

// Flag bits 2 and 3 of a data selection: samples and events over the link.
constexpr uint16_t select_samples = 0x0004;
constexpr uint16_t select_events = 0x0008;

int16_t data_start(uint16_t flags, bool lock);
int16_t data_stop();
int16_t playback_start();
int16_t playback_stop();
// 0; nothing is done while the link is closed.
int16_t reset(bool clear);
int16_t data_switch(uint16_t flags);

// The start command for a data selection: "start_recording break data =" and the four flag
// digits in fixed places, 39 characters.
void format_start_command(uint16_t flags, char (&out)[40]);

// Asks the tracker for more playback data: once at the first low-queue check after each data
// packet, then once every 256 checks while none arrives. The reader calls it with the link lock
// held.
void playback_request_step();

// Opens the data stream with the link system. When the link started, the stream state starts
// afresh and the queue is set up (size 0 leaves any queue as it is) with its drop handler; in
// every case the queue fields of the data status record are refreshed. Closing releases the
// queue.
void open_stream(uint16_t buffer_size, bool started);
void close_stream();

}  // namespace ocutrax::data
