#include "link/link_lock.h"

#include <cstdio>
#include <cstdlib>

#include "entry/never_destroyed.h"

namespace ocutrax::link {

namespace {

thread_local int depth = 0;

}  // namespace

void LinkMutex::lock() {
    mutex_.lock();
    ++depth;
}

void LinkMutex::unlock() {
    --depth;
    mutex_.unlock();
}

bool LinkMutex::try_lock() {
    if (!mutex_.try_lock()) {
        return false;
    }
    ++depth;
    return true;
}

LinkMutex& link_mutex() {
    // Never destroyed: a thread still running while the library unloads must find it valid.
    static NeverDestroyed<LinkMutex> mutex;
    return *mutex;
}

int link_lock_depth() {
    return depth;
}

void lock_rule_broken(const char* rule, const char* function) {
    std::fprintf(stderr, "ocutrax: lock rule broken in %s: %s\n", function, rule);
    std::abort();
}

}  // namespace ocutrax::link
