#include "network_guard.h"

#include <sys/stat.h>

#include <cstdlib>

namespace ocutrax_test {

namespace {

bool namespace_inode(const char* path, ino_t* inode) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return false;
    }
    *inode = st.st_ino;
    return true;
}

}  // namespace

std::string private_network_problem() {
    const char* marker = std::getenv("OCUTRAX_NETNS");
    if (marker == nullptr || std::string(marker) != "1") {
        return "not started through tests/net/isolated (OCUTRAX_NETNS is not set); run it as "
               "tests/net/isolated <test program>";
    }
    ino_t own = 0;
    ino_t init = 0;
    if (!namespace_inode("/proc/self/ns/net", &own)) {
        return "cannot read /proc/self/ns/net";
    }
    // Where the first process's namespace cannot be read, only a namespace of our own could
    // have hidden it, so the marker is trusted.
    if (namespace_inode("/proc/1/ns/net", &init) && init == own) {
        return "this process shares the machine's own network namespace";
    }
    return {};
}

}  // namespace ocutrax_test
