#include "tracker/file_transfer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "entry/never_destroyed.h"
#include "link/frame.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_waits.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/wire.h"
#include "ocutrax/ocutrax.h"
#include "timing/clock.h"
#include "tracker/commands.h"
#include "tracker/requests.h"

namespace ocutrax::tracker {

namespace {

constexpr size_t off_offset = 20;
constexpr size_t off_length = 24;
constexpr size_t off_data = 28;

constexpr char start_command[] = "start_file_transfer ";
constexpr char abort_command[] = "abort_file_transfer";

// The transfer: the receive thread fills the block, the application's calls take it and reset
// it, each under the link lock. The scalars are atomics as well, so that a wait can poll for a
// block without the lock, which the receive thread needs to deliver it.
struct Transfer {
    std::atomic<bool> active{false};
    std::atomic<int16_t> block_length{0};  // 0: no block since the last request
    std::atomic<uint32_t> block_offset{0};
    std::array<uint8_t, file_block_buffer_size> block{};
};

Transfer& transfer() {
    static NeverDestroyed<Transfer> t;
    return *t;
}

void receive_file_block(std::span<const uint8_t, 580> packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    Transfer& t = transfer();
    if (!t.active.load()) {
        return;
    }
    wire::Reader r(packet);
    const int16_t length = r.s16(off_length);
    t.block_offset.store(r.u32(off_offset));
    if (length < 0) {
        t.active.store(false);  // the tracker ended the transfer; nothing goes back
    } else if (length <= max_file_block) {
        const std::span<const uint8_t> data = r.bytes(off_data, static_cast<size_t>(length));
        std::copy(data.begin(), data.end(), t.block.begin());
    } else if (length == name_block_length) {
        // The receive buffer is cleared past the datagram, so the text ends within it.
        r.text(off_data, file_block_buffer_size - 1, reinterpret_cast<char*>(t.block.data()),
               t.block.size());
    }
    // Published last: a wait that sees it finds the block's bytes in place.
    t.block_length.store(length);
}

bool quiet_or_listening() {
    const link::LinkState& s = link::link_state();
    return s.quiet_level.load() != 0 || s.broadcast_mode.load() != 0;
}

// The file blocks of the connected tracker come here; every open, connect and close ends a
// transfer in progress (telling the tracker while it may still listen).
[[maybe_unused]] const bool registered =
    link::register_owner({.packet_type = link::packet::file_block,
                          .receive = receive_file_block,
                          .steps = {.connection_ending = [] { end_file_transfer(); }}});

// Polls for a block until one arrives or the wait is over; the offset goes to *offset.
int16_t wait_for_block(uint8_t* buffer, size_t capacity, uint32_t* offset) {
    OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD();
    const uint32_t start = timing::milliseconds();
    link::LinkPause pause;
    for (;;) {
        const int16_t r = get_file_block(buffer, capacity, offset);
        if (r != OCUTRAX_NO_RESULT) {
            return r;
        }
        // An unsigned difference, so that the clock's wrap does not end the wait early.
        if (timing::milliseconds() - start > transfer_wait_ms) {
            return transfer_timed_out;
        }
        pause.until_change(link::microseconds_until(start, transfer_wait_ms + 1));
    }
}

}  // namespace

int16_t request_file_read(const char* name) {
    bool was_active = false;
    {
        OCUTRAX_LINK_GUARD();
        was_active = transfer().active.load();
    }
    if (was_active) {
        end_file_transfer();
    }
    if (quiet_or_listening()) {
        return OCUTRAX_NOT_CONNECTED;
    }
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length > max_transfer_name) {
        return OCUTRAX_TEXT_TOO_LONG;
    }
    std::string text = start_command;
    text.append(name != nullptr ? name : "", length);
    {
        // Cleared before the command leaves, so that a name block arriving at once is kept.
        OCUTRAX_LINK_GUARD();
        Transfer& t = transfer();
        t.block_offset.store(0);
        t.block_length.store(0);
        t.active.store(true);
    }
    const int16_t sent = send_command(text.c_str());
    if (sent != 0) {
        OCUTRAX_LINK_GUARD();
        transfer().active.store(false);
    }
    return sent;
}

int16_t get_file_block(uint8_t* buffer, size_t capacity, uint32_t* offset) {
    if (link::check_frame(link::Frame{}.dummy(OCUTRAX_NO_RESULT).closed(OCUTRAX_NO_RESULT))) {
        return OCUTRAX_NO_RESULT;
    }
    Transfer& t = transfer();
    if (t.block_length.load() == 0) {
        // Nothing to take: answered without the lock, so that polling does not keep the
        // receive thread from delivering the block.
        if (offset != nullptr) {
            *offset = t.block_offset.load();
        }
        return OCUTRAX_NO_RESULT;
    }
    OCUTRAX_LINK_GUARD();
    const int16_t n = t.block_length.load();
    int16_t result = n;
    if (n == 0) {
        result = OCUTRAX_NO_RESULT;
    } else if (n > 0) {
        if (!t.active.load()) {
            result = transfer_refused;
        } else if (buffer == nullptr) {
            result = OCUTRAX_TEXT_TOO_LONG;  // the block stays for a call with a buffer
        } else {
            if (n <= max_file_block) {
                std::memcpy(buffer, t.block.data(), std::min(static_cast<size_t>(n), capacity));
            } else if (n == name_block_length && capacity > 0) {
                const size_t text = strnlen(reinterpret_cast<const char*>(t.block.data()),
                                            std::min(capacity, t.block.size()) - 1);
                std::memcpy(buffer, t.block.data(), text);
                buffer[text] = 0;
            }
            t.block_length.store(0);
        }
    }
    if (offset != nullptr) {
        *offset = t.block_offset.load();
    }
    return result;
}

int16_t request_file_block(uint32_t offset) {
    {
        OCUTRAX_LINK_GUARD();
        transfer().block_length.store(0);
    }
    if (send_file_block_request(offset) < 0) {
        end_file_transfer();
        return transfer_refused;
    }
    return 0;
}

int16_t end_file_transfer() {
    {
        OCUTRAX_LINK_GUARD();
        Transfer& t = transfer();
        if (!t.active.load()) {
            return 0;
        }
        t.active.store(false);
    }
    if (quiet_or_listening()) {
        return 0;
    }
    return send_command(abort_command);
}

std::string_view base_name_of(std::string_view path) {
    const size_t last = path.find_last_of("/\\:");
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

TransferStart start_transfer_and_wait(const char* name, bool keep_path) {
    TransferStart start;
    if (request_file_read(name) != 0) {
        return start;
    }
    std::array<uint8_t, file_block_buffer_size> text{};
    uint32_t size = 0;
    const int16_t r = wait_for_block(text.data(), text.size(), &size);
    if (r == transfer_timed_out) {
        start.result = transfer_timed_out;
        return start;
    }
    if (r != name_block_length) {
        end_file_transfer();
        start.result = transfer_refused;
        return start;
    }
    const std::string_view path(reinterpret_cast<const char*>(text.data()));
    start.name = keep_path ? path : base_name_of(path);
    start.announced = true;
    // A size that a signed result cannot hold is never a real data file; it is shown as the
    // largest that can be.
    start.result = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
    return start;
}

int16_t fetch_file_block(uint32_t offset, std::span<uint8_t, file_block_buffer_size> buffer) {
    const int16_t requested = request_file_block(offset);
    if (requested < 0) {
        return requested;
    }
    uint32_t received_offset = 0;
    const int16_t r = wait_for_block(buffer.data(), buffer.size(), &received_offset);
    if (r == transfer_timed_out) {
        return r;
    }
    if (received_offset != offset || r > max_file_block) {
        return transfer_wrong_block;
    }
    return r;
}

}  // namespace ocutrax::tracker
