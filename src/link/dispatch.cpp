/*
 * Sorts received packets into the shared link state, with the link lock held throughout.
 * dispatch_packet first notes whether the sender is the connected tracker, then routes by type:
 * control packets drive the handshake, disconnects and polls, node data fills a single slot, and
 * replies are matched to requests by number. Other types count only from the connected tracker and
 * go to the handler registered for them, after their status header is applied. Other threads watch
 * the atomics in LinkState, so several of these are stored only after the text or values they
 * announce.
 */
#include "link/dispatch.h"

#include <atomic>
#include <cstring>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/node_address.h"
#include "link/owners.h"
#include "link/packets.h"
#include "link/tracker_silence.h"
#include "link/wire.h"

namespace ocutrax::link {

namespace {

using Packet = std::span<const uint8_t, 580>;

// A name from a control packet: at most 39 characters up to its NUL, trailing blanks removed.
void take_name(wire::Reader& r, size_t offset, char (&out)[name_capacity]) {
    char raw[name_capacity];
    // Reading through a buffer of the full name size leaves room for the NUL after 39 characters.
    r.text(offset, name_capacity - 1, raw, sizeof raw);
    copy_name(out, raw, sizeof raw);
}

// A reply's text: T from offset 30, cut to limit, copied from offset 32 and NUL-terminated.
template <size_t N>
void take_reply_text(wire::Reader& r, char (&out)[N], size_t limit) {
    // The length comes from the packet, so it is cut before use. The limit passed in must be
    // smaller than the array, because the NUL goes one place past the copied text.
    size_t t = r.u16(packet::off_reply_text_length);
    if (t > limit) {
        t = limit;
    }
    const std::span<const uint8_t> text = r.bytes(packet::off_reply_text, t);
    std::memcpy(out, text.data(), text.size());
    // Placed by the size of the span, not by t, so that the text ends where the copied bytes end.
    out[text.size()] = '\0';
}

bool has_identification(wire::Reader& r) {
    const std::span<const uint8_t> id =
        r.bytes(packet::off_control_identification, packet::identification_length);
    // The size is compared first, so a short span fails without being read past its end.
    return id.size() == packet::identification_length &&
           std::memcmp(id.data(), packet::identification, packet::identification_length) == 0;
}

void take_poll_answer(const node_address& sender, wire::Reader& r, size_t name_offset) {
    data_status_record& record = data_status();
    // poll_count is both the number of answers and the next free index. Callers must have checked
    // that it is below 4.
    node_info& entry = record.poll_table[record.poll_count];
    entry.address = sender;
    take_name(r, name_offset, entry.name);
    record.poll_count = static_cast<uint16_t>(record.poll_count + 1);
}

void dispatch_control(const node_address& sender, Packet packet) {
    wire::Reader r(packet);
    if (!has_identification(r)) {
        return;
    }
    LinkState& s = link_state();
    data_status_record& record = data_status();
    switch (r.u8(packet::off_control_subtype)) {
        case packet::control_accepted:
            if (!is_from_connect_target(sender)) {
                return;
            }
            // After a broadcast request this is where the tracker's real address becomes known;
            // later packets are compared with it.
            s.tracker_address = sender;
            record.tracker_address = sender;
            note_tracker_heard();
            // Stored even when it differs from ours: connect_handshake compares it and reports a
            // wrong version instead of a connection.
            s.protocol_version.store(r.u8(packet::off_control_version));
            take_name(r, packet::off_control_tracker_name, record.tracker_name);
            // A blank in this byte marks a tracker that gets the fixed text and version 1; with
            // any other value the text is read from the packet and the version is 2.
            if (r.u8(packet::off_control_generation) == ' ') {
                std::memset(s.tracker_version_text, 0, sizeof s.tracker_version_text);
                std::strcpy(s.tracker_version_text, "OCUTRAX I");
                s.tracker_version.store(1);
            } else {
                r.text(packet::off_control_version_text, name_capacity - 1, s.tracker_version_text,
                       sizeof s.tracker_version_text);
                s.tracker_version.store(2);
            }
            // Published last: the handshake reads the fields above once it sees this flag.
            s.connect_accepted.store(1);
            return;
        case packet::control_poll_remotes:
            send_control(packet::control_remote_answer, sender);
            return;
        case packet::control_ended:
            // Both tests are needed: a late message from an earlier tracker must not end the
            // present connection.
            if (s.connection_state.load() != 0 && same_node(sender, s.tracker_address)) {
                s.connection_state.store(0);
                // Packets carry the mode as an unsigned byte, so -1 cannot be mistaken for a
                // reported mode.
                s.tracker_mode.store(-1);
            }
            return;
        case packet::control_refused:
            if (!is_from_connect_target(sender)) {
                return;
            }
            s.connection_state.store(0);
            s.connect_refused.store(1);
            return;
        case packet::control_remote_answer:
            // Answers count only for the kind of poll last started, so late tracker answers do not
            // mix with remotes. After four entries further answers are ignored.
            if (record.poll_kind == 1 && record.poll_count < 4) {
                take_poll_answer(sender, r, packet::off_control_remote_name);
            }
            return;
        case packet::control_tracker_answer:
            if (record.poll_kind == 0 && record.poll_count < 4) {
                take_poll_answer(sender, r, packet::off_control_tracker_name);
            }
            return;
        default:
            return;
    }
}

void dispatch_node_data(const node_address& sender, Packet packet) {
    wire::Reader r(packet);
    const uint16_t d = r.u16(packet::off_node_data_length);
    // Keeps the copy below within the buffer; a rejected packet leaves the data received earlier
    // untouched.
    if (d < 1 || d > OCUTRAX_MAX_NODE_DATA) {
        return;
    }
    LinkState& s = link_state();
    const std::span<const uint8_t> data = r.bytes(packet::off_node_data, d);
    // There is one slot, so a newer packet replaces the sender, data and length of one not yet
    // collected.
    s.node_data_sender = sender;
    std::memcpy(s.node_data, data.data(), data.size());
    s.node_data_length = d;
}

}  // namespace

bool is_from_connect_target(const node_address& sender) {
    const node_address& target = link_state().connect_target;
    // A broadcast address never equals the address of the node that answers, so only the port can
    // be compared.
    if (is_broadcast(target)) {
        return std::memcmp(sender.port, target.port, 2) == 0;
    }
    return same_node(sender, target);
}

void apply_header_status(Packet packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    wire::Reader r(packet);
    LinkState& s = link_state();
    data_status_record& record = data_status();
    record.status_word_16 = r.u16(packet::off_status_16);
    record.status_word_14 = r.u16(packet::off_status_14);
    // The data reader looks at the playback bit without the lock.
    std::atomic_ref<uint8_t>(record.status_flags)
        .store(r.u8(packet::off_status_flags), std::memory_order_relaxed);
    record.status_byte_19 = r.u8(packet::off_status_19);

    const uint8_t mode = r.u8(packet::off_mode);
    // Needed to tell entering from moving within the menu modes: 4 to 6 clears the selection and
    // its count, 6 to 7 keeps them.
    const int16_t previous_mode = s.tracker_mode.load();
    // Entering the user menu modes starts with no selection.
    if (mode >= 5 && mode <= 8 && !(previous_mode >= 5 && previous_mode <= 8)) {
        s.menu_selection.store(0);
        s.menu_count.store(0);
    }
    const uint16_t previous_flag = s.mode_change_flag.load();
    const uint8_t flag = r.u8(packet::off_mode_change);
    s.mode_change_flag.store(flag);
    // Only the change from nonzero to zero counts: flags 1, 0 set mode_ready, while 0, 0 leave it
    // alone.
    if (previous_flag != 0 && flag == 0) {
        s.mode_ready.store(1);
    }
    // Stored last, so a thread that sees a menu mode newly entered does not find the old selection
    // with it.
    s.tracker_mode.store(mode);
}

void apply_reply(Packet packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    wire::Reader r(packet);
    LinkState& s = link_state();
    const uint32_t number = r.u32(packet::off_number);
    const uint16_t a = r.u16(packet::off_reply_a);
    switch (r.u16(packet::off_reply_subtype)) {
        case packet::reply_message:
        case packet::reply_command:
            // The number keeps a late reply to an earlier command from setting the result of the
            // current one. The message text is taken either way.
            if (number == s.command_number.load()) {
                // The result is the negated code: 0 stays 0 and 5 becomes -5.
                s.command_result.store(static_cast<int16_t>(-static_cast<int16_t>(a)));
            }
            take_reply_text(r, s.last_message, reply_text_limit);
            return;
        case packet::reply_read:
            if (number == s.read_number.load()) {
                take_reply_text(r, s.read_reply, reply_text_limit);
                // Set after the text is copied, so whoever sees 0 finds the reply complete.
                s.read_status.store(0);
            }
            return;
        case packet::reply_time:
            if (number == s.time_number.load()) {
                s.time_value.store(r.u32(packet::off_time));
            }
            return;
        case packet::reply_bitmap_ack:
            s.bitmap_ack_number.store(number);
            // Adds up the amounts acknowledged, modulo 65536: 65530 plus 10 gives 4. The separate
            // load and store rely on the link lock to keep other packets out.
            s.bitmap_ack_total.store(static_cast<uint16_t>(s.bitmap_ack_total.load() + a));
            return;
        case packet::reply_target_shown:
            s.target_x.store(static_cast<int16_t>(a));
            s.target_y.store(r.s16(packet::off_reply_b));
            // Follows the coordinates, so a target that becomes visible already has its position.
            s.target_visible.store(1);
            return;
        case packet::reply_target_hidden:
            s.target_visible.store(0);
            return;
        case packet::reply_cal_result:
            take_reply_text(r, s.cal_message, cal_message_limit);
            // Stored after the message, so a waiter that sees the result can read the text
            // belonging to it.
            s.cal_result.store(static_cast<int16_t>(a));
            return;
        case packet::reply_menu_selection:
            s.menu_selection.store(r.u16(packet::off_reply_b));
            // The count lets a reader notice the same item being chosen twice, which the selection
            // value alone would not show.
            s.menu_count.store(static_cast<uint16_t>(s.menu_count.load() + 1));
            return;
        default:
            return;
    }
}

void dispatch_packet(const node_address& sender, Packet packet) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    const uint8_t type = packet[packet::off_type];
    LinkState& s = link_state();
    // Worked out before routing, because a control packet may itself change the connection state
    // or the tracker address.
    const bool from_tracker =
        s.connection_state.load() != 0 && same_node(sender, s.tracker_address);
    if (from_tracker) {
        note_tracker_heard();
    }
    switch (type) {
        case packet::control:
            dispatch_control(sender, packet);
            return;
        case packet::node_data:
            dispatch_node_data(sender, packet);
            return;
        case packet::reply:
            // Replies count from anyone: a tracker answers time and read requests before and
            // after a connection.
            apply_header_status(packet);
            apply_reply(packet);
            if (const PacketHandler watch =
                    reply_watcher(wire::Reader(packet).u16(packet::off_reply_subtype))) {
                // The watcher runs after apply_reply, so it finds the link state already updated,
                // and it runs with the link lock held.
                watch(packet);
            }
            return;
        default:
            break;
    }
    // Unlike replies, these packets change nothing unless they come from the connected tracker, so
    // a stranger's header cannot alter the status.
    if (!from_tracker) {
        return;
    }
    apply_header_status(packet);
    // The packet's owner, if one registered for its type (key and button events, data, camera
    // images, file blocks); a packet nobody owns only updates the tracker's status.
    if (const PacketHandler receive = packet_handler(type)) {
        receive(packet);
    }
}

}  // namespace ocutrax::link
