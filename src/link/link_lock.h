// The link lock: the one lock of the link, recursive because the dispatcher, which holds it for
// each whole packet, calls receivers that take it again. It exists from the library's load and
// is never destroyed, whether the link is started or not.
//
// Lock rules:
// - The receive thread holds it for each whole packet: the dispatcher, the header update, the
//   reply handling and every owner's packet handler run with it held.
// - The application's calls hold it wherever a read or reset of received state takes more than
//   one step, and around the sends that the protocol pairs with state: a command, read or time
//   request together with the recording of its number, a poll with the reset of the poll table,
//   the key flush with the clearing of the key queue. Every other send goes out without it.
// - No wait holds it (the handshake, the command, mode and data waits): the receive thread
//   needs it to deliver what the wait looks for. link_stop, which joins the receive thread, is
//   never called with it held.
// - A read of the data queue that finds nothing to take takes no lock at all (the queue
//   publishes whether it has anything), so a polling reader never holds up the receive thread.
//
// The lock knows its holder and how deep it holds it, so that these rules are checked where
// they apply: with OCUTRAX_LOCK_CHECKS defined (the project's own builds) a broken rule stops
// the process with a message naming it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "entry/never_destroyed.h"
#include "platform/posix/thread_identity.h"

namespace ocutrax::link {

// A recursive lock made for short holds: the receive thread holds it for one packet, the
// application's calls for a few reads or a send. A thread that finds it held spins briefly
// (the holder is usually about to let go) and only then sleeps until the holder wakes it, so a
// hand-off between the two threads costs no wake-up in the common case.
class LinkMutex {
  public:
    void lock();
    void unlock();
    bool try_lock();
    // How deep the calling thread holds it (0: not at all).
    int depth_of_caller() const {
        return owner_.load(std::memory_order_relaxed) == platform::current_thread_identity()
                   ? depth_
                   : 0;
    }

  private:
    void acquire_contended();

    std::atomic<uint32_t> state_{0};   // 0 free, 1 held, 2 held and a thread may sleep on it
    std::atomic<uintptr_t> owner_{0};  // the holder's identity (0 while free)
    int depth_ = 0;                    // changed by the holder only
};

// Never destroyed: a thread still running while the library unloads must find it valid. Defined
// here, as the lock checks below, so that taking the lock and checking a rule cost no call.
inline LinkMutex& link_mutex() {
    static NeverDestroyed<LinkMutex> mutex;
    return *mutex;
}

// How deep the calling thread holds the link lock (0: not at all).
inline int link_lock_depth() {
    return link_mutex().depth_of_caller();
}

using LinkGuard = std::lock_guard<LinkMutex>;
#define OCUTRAX_LINK_GUARD() ::ocutrax::link::LinkGuard link_guard_(::ocutrax::link::link_mutex())

// Reports a broken lock rule and stops the process.
[[noreturn]] void lock_rule_broken(const char* rule, const char* function);

}  // namespace ocutrax::link

#ifdef OCUTRAX_LOCK_CHECKS
#define OCUTRAX_ASSERT_LINK_LOCK_HELD()                                                \
    do {                                                                               \
        if (::ocutrax::link::link_lock_depth() == 0) {                                 \
            ::ocutrax::link::lock_rule_broken("the link lock must be held", __func__); \
        }                                                                              \
    } while (0)
#define OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD()                                                \
    do {                                                                                   \
        if (::ocutrax::link::link_lock_depth() != 0) {                                     \
            ::ocutrax::link::lock_rule_broken("the link lock must not be held", __func__); \
        }                                                                                  \
    } while (0)
#else
#define OCUTRAX_ASSERT_LINK_LOCK_HELD() \
    do {                                \
    } while (0)
#define OCUTRAX_ASSERT_LINK_LOCK_NOT_HELD() \
    do {                                    \
    } while (0)
#endif
