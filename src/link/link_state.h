// The link state: the one process-wide record through which the receive thread's dispatcher and
// the application's calls meet.
//
// Threading rule: every scalar field is an atomic, because the dispatcher writes it on the
// receive thread while waiting callers poll it without the lock; texts, addresses and the node
// data slot are read and written under the link lock. The trailing link fields of the data
// status record (this node, the tracker's name and address, the broadcast addresses and the poll
// table) live in that record, also under the link lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "entry/never_destroyed.h"
#include "ocutrax/ocutrax.h"

namespace ocutrax::link {

constexpr size_t name_capacity = 40;      // 39 characters and a NUL
constexpr size_t reply_text_limit = 199;  // last_message, read_reply
constexpr size_t cal_message_limit = 99;

struct LinkState {
    // Connection.
    std::atomic<int16_t> link_open{0};
    std::atomic<int16_t> connection_state{0};  // 0 none, 1 tracker, 2 broadcast listener
    std::atomic<int16_t> dummy_mode{0};
    std::atomic<int16_t> broadcast_mode{0};
    std::atomic<int16_t> quiet_level{0};
    node_address connect_target{};
    std::atomic<int16_t> connect_accepted{0};
    std::atomic<int16_t> connect_refused{0};
    std::atomic<int16_t> protocol_version{3};
    node_address tracker_address{};
    char tracker_version_text[name_capacity] = {};
    std::atomic<int16_t> tracker_version{0};

    // Tracker status from packet headers.
    std::atomic<int16_t> tracker_mode{0};
    std::atomic<uint16_t> mode_change_flag{0};
    std::atomic<int16_t> mode_ready{0};

    // Requests and replies.
    std::atomic<uint32_t> last_request_number{0};
    std::atomic<uint32_t> command_number{0};
    std::atomic<int16_t> command_result{1000};
    char last_message[reply_text_limit + 1] = {};
    std::atomic<uint32_t> read_number{0};
    std::atomic<int16_t> read_status{1000};
    char read_reply[reply_text_limit + 1] = {};
    std::atomic<uint32_t> time_number{0};
    std::atomic<uint32_t> time_value{0};
    std::atomic<int16_t> cal_result{1000};
    char cal_message[cal_message_limit + 1] = {};
    std::atomic<int16_t> target_x{0};
    std::atomic<int16_t> target_y{0};
    std::atomic<int16_t> target_visible{0};
    std::atomic<uint16_t> menu_selection{0};
    std::atomic<uint16_t> menu_count{0};
    std::atomic<uint32_t> bitmap_ack_number{0};
    std::atomic<uint16_t> bitmap_ack_total{0};

    // Node data slot (under the link lock).
    node_address node_data_sender{};
    uint16_t node_data_length = 0;
    uint8_t node_data[OCUTRAX_MAX_NODE_DATA] = {};
};

// Defined here so that the many reads of the hot path (the data reader's, the waits') cost no
// call.
inline LinkState& link_state() {
    static NeverDestroyed<LinkState> state;
    return *state;
}

// The process-wide data status record (its leading data fields belong to the data stream's
// decoder, its tail to the link).
inline data_status_record& data_status() {
    static NeverDestroyed<data_status_record> record;
    return *record;
}

// The name copy rule: up to the source's NUL but never more than 39 characters, NUL-terminated,
// trailing blanks removed. A null source gives the empty name.
void copy_name(char (&out)[name_capacity], const char* source, size_t source_capacity);

// The effective quiet level: a negative level acts as 1.
int effective_quiet_level();

}  // namespace ocutrax::link
