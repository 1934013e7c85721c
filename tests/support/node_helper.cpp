// A display computer for the multi-host tests: one process of the library on one host of the
// test network, driven by its arguments, printing what it finds as "key=value" lines.
//
//   node_helper serve NAME SECONDS
//       opens the link under NAME and, for SECONDS, answers every node data packet by sending
//       "echo:" and the data back to its sender
//   node_helper find-remote NAME
//       opens the link under NAME, polls for remotes, sends node data to the first one found and
//       waits for its echo
//   node_helper connect-broadcast-node
//       opens the link and connects to the tracker broadcast node (ocutrax_get_node -1)
#include <cstdio>
#include <cstring>
#include <string>

#include "link/link_state.h"
#include "ocutrax/ocutrax.h"

namespace {

std::string text(const node_address& a) {
    char t[32];
    std::snprintf(t, sizeof t, "%u.%u.%u.%u:%u", a.address[0], a.address[1], a.address[2],
                  a.address[3], (a.port[0] << 8) | a.port[1]);
    return t;
}

int serve(const char* name, unsigned seconds) {
    ocutrax_set_name(name);
    std::printf("ready\n");
    std::fflush(stdout);
    const uint32_t start = current_time();
    while (current_time() - start < seconds * 1000u) {
        uint8_t data[OCUTRAX_MAX_NODE_DATA];
        node_address from{};
        const int16_t n = ocutrax_node_receive(&from, data);
        if (n > 0) {
            uint8_t answer[OCUTRAX_MAX_NODE_DATA];
            std::memcpy(answer, "echo:", 5);
            const int16_t keep = n > OCUTRAX_MAX_NODE_DATA - 5 ? OCUTRAX_MAX_NODE_DATA - 5 : n;
            std::memcpy(answer + 5, data, static_cast<size_t>(keep));
            ocutrax_node_send(&from, answer, static_cast<uint16_t>(keep + 5));
        }
        msec_delay(1);
    }
    return 0;
}

int find_remote(const char* name) {
    ocutrax_set_name(name);
    node_info self{};
    ocutrax_get_node(0, &self);
    std::printf("self=%s %s\n", self.name, text(self.address).c_str());
    // The other display computer may still be starting: poll until it answers.
    for (int attempt = 0; attempt < 50 && ocutrax_poll_responses() == 0; ++attempt) {
        ocutrax_poll_remotes();
        msec_delay(100);
    }
    const int16_t found = ocutrax_poll_responses();
    std::printf("remotes=%d\n", found);
    if (found == 0) {
        return 1;
    }
    node_info remote{};
    ocutrax_get_node(1, &remote);
    std::printf("remote=%s %s\n", remote.name, text(remote.address).c_str());
    const char hello[] = "hello";
    ocutrax_node_send(&remote.address, hello, 5);
    const uint32_t start = current_time();
    uint8_t data[OCUTRAX_MAX_NODE_DATA + 1] = {};
    node_address from{};
    int16_t n = 0;
    while ((n = ocutrax_node_receive(&from, data)) == 0 && current_time() - start < 3000) {
    }
    std::printf("echo=%.*s from=%s\n", n, reinterpret_cast<const char*>(data), text(from).c_str());
    return n > 0 ? 0 : 1;
}

int connect_broadcast_node() {
    node_info broadcast{};
    ocutrax_get_node(-1, &broadcast);
    const int16_t result = ocutrax_open_node(&broadcast.address, 0);
    std::printf("result=%d\n", result);
    std::printf("tracker=%s\n", text(ocutrax::link::link_state().tracker_address).c_str());
    std::printf("name=%s\n", ocutrax::link::data_status().tracker_name);
    ocutrax_close(1);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || open_ocutrax_system(0, nullptr) == 0) {
        std::fprintf(stderr, "usage: node_helper serve|find-remote|connect-broadcast-node ...\n");
        return 2;
    }
    const std::string mode = argv[1];
    int status = 2;
    if (mode == "serve" && argc == 4) {
        status = serve(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
    } else if (mode == "find-remote" && argc == 3) {
        status = find_remote(argv[2]);
    } else if (mode == "connect-broadcast-node") {
        status = connect_broadcast_node();
    }
    close_ocutrax_system();
    std::fflush(stdout);
    return status;
}
