/*
 * Keeps one table of what the subsystems above the link registered: a packet handler per type,
 * reset steps in order of registration, and reply watchers. Registrations fill it under the link
 * lock and no entry is taken out again. The two lookups expect their caller to hold that lock
 * already, while the step runners take it only to copy the steps and call them after releasing it.
 */
#include "link/owners.h"

#include <array>
#include <cstddef>

#include "entry/never_destroyed.h"
#include "link/link_lock.h"
#include "link/packets.h"

namespace ocutrax::link {

namespace {

constexpr size_t max_owners = 16;
constexpr size_t max_reply_watchers = 8;

struct ReplyWatch {
    uint16_t subtype = 0;
    PacketHandler watcher = nullptr;
};

// Filled while the library loads and read by the receive thread for every packet: both under
// the link lock, in fixed tables (nothing is allocated).
struct Owners {
    std::array<PacketHandler, 256> handlers{};
    std::array<ResetSteps, max_owners> steps{};
    size_t count = 0;
    std::array<ReplyWatch, max_reply_watchers> reply_watches{};
    size_t reply_watch_count = 0;
};

Owners& owners() {
    static NeverDestroyed<Owners> table;
    return *table;
}

bool handled_by_the_link(uint8_t type) {
    return type == packet::reply || type == packet::control || type == packet::node_data;
}

// The steps as registered, copied out under the lock, so that they run without it.
size_t copy_steps(std::array<ResetSteps, max_owners>& out) {
    OCUTRAX_LINK_GUARD();
    out = owners().steps;
    return owners().count;
}

}  // namespace

bool register_owner(const Owner& owner) {
    OCUTRAX_LINK_GUARD();
    Owners& o = owners();
    if (o.count == max_owners) {
        return false;
    }
    // All checks come before the first write, so a refused owner leaves neither a handler nor
    // steps behind. Type 0 skips this block: the owner's steps are still registered and its
    // receive pointer is ignored.
    if (owner.packet_type != 0) {
        if (owner.receive == nullptr || handled_by_the_link(owner.packet_type) ||
            o.handlers[owner.packet_type] != nullptr) {
            return false;
        }
        o.handlers[owner.packet_type] = owner.receive;
    }
    o.steps[o.count++] = owner.steps;
    return true;
}

// The table has one entry for each value a uint8_t can hold, so the index needs no range check.
PacketHandler packet_handler(uint8_t type) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    return owners().handlers[type];
}

bool watch_replies(uint16_t reply_subtype, PacketHandler watcher) {
    OCUTRAX_LINK_GUARD();
    Owners& o = owners();
    // The lookup asserts that the link lock is held, which the guard above provides.
    if (watcher == nullptr || o.reply_watch_count == max_reply_watchers ||
        reply_watcher(reply_subtype) != nullptr) {
        return false;
    }
    o.reply_watches[o.reply_watch_count++] = {reply_subtype, watcher};
    return true;
}

PacketHandler reply_watcher(uint16_t reply_subtype) {
    OCUTRAX_ASSERT_LINK_LOCK_HELD();
    const Owners& o = owners();
    for (size_t i = 0; i < o.reply_watch_count; ++i) {
        if (o.reply_watches[i].subtype == reply_subtype) {
            return o.reply_watches[i].watcher;
        }
    }
    return nullptr;
}

void run_reset_steps(void (*ResetSteps::*step)()) {
    std::array<ResetSteps, max_owners> steps;
    // The count is copied together with the steps, so an owner registered while the steps run is
    // not reached by this pass.
    const size_t count = copy_steps(steps);
    for (size_t i = 0; i < count; ++i) {
        if (void (*run)() = steps[i].*step) {
            run();
        }
    }
}

void run_link_opened_steps(uint16_t buffer_size, bool started) {
    std::array<ResetSteps, max_owners> steps;
    const size_t count = copy_steps(steps);
    for (size_t i = 0; i < count; ++i) {
        if (steps[i].link_opened != nullptr) {
            steps[i].link_opened(buffer_size, started);
        }
    }
}

}  // namespace ocutrax::link
