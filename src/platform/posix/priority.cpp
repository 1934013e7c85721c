#include "platform/posix/priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace ocutrax::platform {

namespace {

struct ThreadEntry {
    pthread_t thread{};
    pid_t tid = 0;
    int priority = thread_priority_normal;
    bool used = false;
};

// A small fixed table: the library has two or three threads of its own and the application a
// few; old entries are reused when full, which only forgets a recorded value.
constexpr size_t table_size = 64;

struct Registry {
    std::mutex mutex;
    std::array<ThreadEntry, table_size> entries{};
    size_t next_reuse = 0;
    std::atomic<uint32_t> process_class{normal_priority_class};
};

Registry& registry() {
    // Never destroyed: a thread that ends during the process's exit still removes its entry.
    static Registry* r = new Registry;
    return *r;
}

bool valid_thread_priority(int p) {
    // The levels of a normal class and the extra levels (-7 to 6) of the real-time class.
    return p == thread_priority_idle || p == thread_priority_time_critical || (p >= -7 && p <= 6);
}

int nice_for_class(uint32_t c) {
    switch (c) {
        case idle_priority_class:
            return 19;
        case below_normal_priority_class:
            return 5;
        case above_normal_priority_class:
            return -5;
        case high_priority_class:
            return -10;
        case realtime_priority_class:
            return -20;
        default:
            return 0;
    }
}

int nice_offset_for_thread(int p) {
    if (p == thread_priority_idle) {
        return 19;
    }
    return -2 * p;
}

// Only a time-critical thread of the real-time class runs under SCHED_FIFO (at 17: the real-time
// class's levels 16 to 31 lie above every thread of the other classes, and time-critical is its
// top). Every other thread gets a nice value, the classes' order kept (the real-time class has
// the strongest, -20), for two reasons the kernel gives:
// - a SCHED_FIFO thread that keeps its processor busy is stopped for the rest of each second
//   once it has used 95 % of it, so a thread that may poll (the application's thread in
//   real-time mode) must not be one; the time-critical thread (the link's receive thread while
//   datagrams flow) blocks on its socket and keeps its precedence over the polling one;
// - a SCHED_FIFO thread woken by a datagram waits for its own idle processor to wake up, where
//   an ordinary thread is started on the processor that delivered the datagram, so outside the
//   real-time class a time-critical thread is faster with the strongest nice value (-20), which
//   still takes a busy processor from ordinary threads at once.
int fifo_priority(uint32_t priority_class, int p) {
    return priority_class == realtime_priority_class && p == thread_priority_time_critical ? 17 : 0;
}

void apply(pid_t tid, pthread_t thread, int priority) {
    const uint32_t priority_class = registry().process_class.load();
    if (const int fifo = fifo_priority(priority_class, priority); fifo > 0) {
        sched_param param{};
        param.sched_priority = fifo;
        if (pthread_setschedparam(thread, SCHED_FIFO, &param) == 0) {
            return;
        }
    } else {
        sched_param param{};
        pthread_setschedparam(thread, SCHED_OTHER, &param);
    }
    // Where SCHED_FIFO is refused, a real-time-class thread still gets the strongest nice
    // value, so that it stays above every thread of the high class.
    int nice_value = priority_class == realtime_priority_class
                         ? -20
                         : nice_for_class(priority_class) + nice_offset_for_thread(priority);
    nice_value = nice_value < -20 ? -20 : (nice_value > 19 ? 19 : nice_value);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value);  // refused: left as it was
}

ThreadEntry* find_locked(Registry& r, pthread_t thread) {
    for (auto& e : r.entries) {
        if (e.used && pthread_equal(e.thread, thread)) {
            return &e;
        }
    }
    return nullptr;
}

// Removes the thread's entry when it ends, so that a class change never reaches a thread that
// is gone, and a new thread that gets the same handle does not inherit its priority.
struct Registration {
    Registration() = default;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (ThreadEntry* e = find_locked(r, pthread_self())) {
            *e = ThreadEntry{};
        }
    }
};

ThreadEntry* find_or_add_locked(Registry& r, pthread_t thread) {
    if (ThreadEntry* e = find_locked(r, thread)) {
        return e;
    }
    for (auto& e : r.entries) {
        if (!e.used) {
            e = ThreadEntry{thread, 0, thread_priority_normal, true};
            return &e;
        }
    }
    ThreadEntry& e = r.entries[r.next_reuse++ % table_size];
    e = ThreadEntry{thread, 0, thread_priority_normal, true};
    return &e;
}

}  // namespace

bool set_current_thread_priority(int priority) {
    if (!valid_thread_priority(priority)) {
        return false;
    }
    static thread_local Registration registration;
    Registry& r = registry();
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    // Applied under the table's lock, so that a class change made at the same time by another
    // thread cannot be overtaken by a level computed from the class before it.
    std::lock_guard<std::mutex> lock(r.mutex);
    ThreadEntry* e = find_or_add_locked(r, pthread_self());
    e->tid = tid;
    e->priority = priority;
    apply(tid, pthread_self(), priority);
    return true;
}

bool set_thread_priority(pthread_t thread, int priority) {
    if (!valid_thread_priority(priority)) {
        return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ThreadEntry* e = find_or_add_locked(r, thread);
    e->priority = priority;
    if (e->tid != 0) {
        apply(e->tid, thread, priority);
    }
    return true;
}

int recorded_thread_priority(pthread_t thread) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const ThreadEntry* e = find_locked(r, thread);
    return e != nullptr ? e->priority : thread_priority_normal;
}

int current_thread_priority() {
    return recorded_thread_priority(pthread_self());
}

bool set_process_priority_class(uint32_t priority_class) {
    switch (priority_class) {
        case normal_priority_class:
        case idle_priority_class:
        case high_priority_class:
        case realtime_priority_class:
        case below_normal_priority_class:
        case above_normal_priority_class:
            break;
        default:
            return false;
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.process_class.store(priority_class);
    // The class belongs to the whole process: every thread that has set its priority (the
    // library's receive thread among them) is moved with it, so that the receive thread stays
    // above an application thread that spins in the real-time class. The entries are of live
    // threads only, since each removes its own as it ends; a calling thread without one is moved
    // at the normal level.
    bool caller_moved = false;
    for (const ThreadEntry& e : r.entries) {
        if (e.used && e.tid != 0) {
            apply(e.tid, e.thread, e.priority);
            caller_moved = caller_moved || pthread_equal(e.thread, pthread_self()) != 0;
        }
    }
    if (!caller_moved) {
        apply(static_cast<pid_t>(syscall(SYS_gettid)), pthread_self(), thread_priority_normal);
    }
    return true;
}

uint32_t process_priority_class() {
    return registry().process_class.load();
}

}  // namespace ocutrax::platform
