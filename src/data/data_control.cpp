/*
 * Switches the stream by combining three things: the enabled fields of the data status record, a
 * reset, and a command to the tracker. The reader checks those fields for each entry it takes and
 * discards kinds that are off, so they are set before the command that makes data flow. The link
 * lock is held only in short scopes around shared state and is released before reset and
 * send_command. Playback also keeps a flag in the stream state, which decides whether the reader's
 * low-queue checks ask for more data.
 */
#include "data/data_control.h"

#include <cstring>

#include "data/data_queue.h"
#include "data/packet_receiver.h"
#include "data/stream_state.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "ocutrax/ocutrax.h"
#include "tracker/commands.h"
#include "tracker/requests.h"
#include "tracker/setup_control.h"

namespace ocutrax::data {

namespace {

constexpr int16_t recording_mode = 14;

// Callers hold the link lock, since the reader tests both fields under it.
void set_enabled(bool samples, bool events) {
    data_status_record& record = link::data_status();
    record.samples_enabled = samples ? 1 : 0;
    record.events_enabled = events ? 1 : 0;
}

// Playback needs a connection this node controls and a link allowed to send commands.
bool playback_refused() {
    const link::LinkState& s = link::link_state();
    return s.broadcast_mode.load() != 0 || s.quiet_level.load() != 0 ||
           s.connection_state.load() == 0;
}

}  // namespace

// The template is 39 characters plus the terminator, which the copy includes. Digits land at
// offsets 30, 32, 34 and 36, lowest bit first: flags 0x000C end the command with "0,0,1,1,". Bits
// above 3 are ignored.
void format_start_command(uint16_t flags, char (&out)[40]) {
    static constexpr char blank[] = "start_recording break data =           ";
    static_assert(sizeof blank == 40);
    std::memcpy(out, blank, sizeof blank);
    for (int bit = 0; bit < 4; ++bit) {
        out[30 + 2 * bit] = (flags & (1u << bit)) != 0 ? '1' : '0';
    }
    out[31] = out[33] = out[35] = out[37] = ',';
}

int16_t reset(bool clear) {
    if (link::link_state().link_open.load() == 0) {
        return 0;
    }
    reset_data(clear);
    return 0;
}

int16_t data_start(uint16_t flags, bool lock) {
    // This result is dropped; the caller learns only how the recording command went.
    tracker::send_command(lock ? "lock_record_exit = YES" : "lock_record_exit = NO");
    reset(true);
    char command[40];
    format_start_command(flags, command);
    {
        OCUTRAX_LINK_GUARD();
        set_enabled((flags & select_samples) != 0, (flags & select_events) != 0);
    }
    reset(true);
    if (link::link_state().dummy_mode.load() != 0) {
        link::link_state().tracker_mode.store(recording_mode);
    }
    return tracker::send_command(command);
}

int16_t data_stop() {
    {
        OCUTRAX_LINK_GUARD();
        // Turned off before the abort, so entries read while the tracker is stopping are
        // discarded.
        set_enabled(false, false);
    }
    return tracker::abort_to_idle();
}

int16_t playback_start() {
    if (playback_refused()) {
        return OCUTRAX_NOT_CONNECTED;
    }
    {
        OCUTRAX_LINK_GUARD();
        set_enabled(false, false);
    }
    tracker::abort_to_idle();
    reset(true);
    {
        OCUTRAX_LINK_GUARD();
        set_enabled(true, true);
    }
    reset(true);
    {
        OCUTRAX_LINK_GUARD();
        // Set before the command goes out, because playback_request_step does nothing while it is
        // false; a failed command takes it back.
        stream_state().playback_active = true;
    }
    const int16_t result = tracker::send_command("start_playback");
    if (result != 0) {
        OCUTRAX_LINK_GUARD();
        stream_state().playback_active = false;
    }
    return result;
}

int16_t playback_stop() {
    if (playback_refused()) {
        return OCUTRAX_NOT_CONNECTED;
    }
    {
        OCUTRAX_LINK_GUARD();
        // Cleared in the same lock scope as the enabled fields, so a reader holding the lock sees
        // both changes or neither.
        stream_state().playback_active = false;
        set_enabled(false, false);
    }
    reset(true);
    return tracker::send_command("abort_playback");
}

int16_t data_switch(uint16_t flags) {
    {
        OCUTRAX_LINK_GUARD();
        set_enabled((flags & select_samples) != 0, (flags & select_events) != 0);
    }
    reset(false);
    return 0;
}

void playback_request_step() {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    StreamState& state = stream_state();
    if (!state.playback_active) {
        return;
    }
    // True at counts 0, 256, 512 and so on. The 16-bit counter wraps at 65536, a multiple of 256,
    // so the spacing survives the wrap.
    if ((state.playback_request_count & 0xFF) == 0) {
        tracker::send_playback_request();
    }
    state.playback_request_count = static_cast<uint16_t>(state.playback_request_count + 1);
}

void open_stream(uint16_t buffer_size, bool started) {
    OCUTRAX_LINK_GUARD();
    if (started) {
        // A link that starts anew starts its stream anew with the record, which was just
        // cleared: no newest sample, packet number or playback of an earlier session carries
        // over.
        stream_state() = StreamState{};
        install_queue_drop_handler();
        // Size 0 must skip the setup, which would otherwise release the existing storage.
        if (buffer_size != 0) {
            data_queue_setup(buffer_size);
        }
    }
    refresh_data_status();
}

void close_stream() {
    OCUTRAX_LINK_GUARD();
    // A size below the queue minimum frees the storage; later puts are then refused with -1.
    data_queue_setup(0);
}

}  // namespace ocutrax::data
