// The round trip of one command (eyecmd_printf), set against the floor: a plain UDP request
// and answer between the same two addresses, on a quiet machine and under a load of spinning
// processes on all but two cores, the two taking turns in rounds of 100 (the library staying
// connected). The tracker is first the stand-in (the feeder, answering at once as the floor's
// echo does: the library's own cost), then the in-process simulated tracker (the whole way).
// Prints the medians, the 99th percentiles and their ratios.
//
// It opens sockets, so it runs only inside a private network namespace:
//   tests/net/isolated build/bench/bench_command_roundtrip [rounds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ocutrax/ocutrax.h"
#include "support/command_timing.h"
#include "support/feeder.h"
#include "support/figures.h"
#include "support/load.h"
#include "support/network.h"
#include "tracker_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

using ocutrax_bench::bound_socket;
using ocutrax_bench::figures;
using ocutrax_bench::micros_since;

// The same exchange without the library or the tracker's work: a request of a command's size
// from the display computer's address to the tracker's, answered at once with a reply of the
// same size (on the ports next to the link's, which the library and the tracker hold).
bool udp_round_trips(int rounds, std::vector<double>* out) {
    const int server = bound_socket("127.0.0.2", 590);
    const int client = bound_socket("0.0.0.0", 4001);
    if (server < 0 || client < 0) {
        std::perror("bind");
        return false;
    }
    std::atomic<bool> stop{false};
    std::thread echo([&] {
        uint8_t buffer[580];
        while (!stop.load()) {
            sockaddr_in from{};
            socklen_t from_length = sizeof from;
            const ssize_t n = recvfrom(server, buffer, sizeof buffer, 0,
                                       reinterpret_cast<sockaddr*>(&from), &from_length);
            if (n > 0) {
                sendto(server, buffer, static_cast<size_t>(n), 0,
                       reinterpret_cast<sockaddr*>(&from), from_length);
            }
        }
    });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(590);
    inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
    uint8_t request[52] = {1};
    uint8_t answer[580];
    bool ok = true;
    for (int i = 0; i < rounds + rounds / 10 && ok; ++i) {
        const auto start = Clock::now();
        ok = sendto(client, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(sizeof request) &&
             recv(client, answer, sizeof answer, 0) > 0;
        const double us = micros_since(start);
        if (i >= rounds / 10) {
            out->push_back(us);
        }
    }
    stop.store(true);
    sendto(client, request, 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);  // wakes the echo
    echo.join();
    close(server);
    close(client);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (!ocutrax_bench::in_private_network("bench_command_roundtrip", "[rounds]")) {
        return 2;
    }
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    std::printf("command round trip (%d rounds)\n", rounds);
    ocutrax_bench::print_comparison_header("eyecmd_printf", "plain UDP (floor)");
    bool ok = true;
    // The library and the floor take turns in rounds of 100, so that a change in the machine's
    // own load falls on both alike.
    constexpr int round = 100;
    const auto alternate = [&](std::vector<double>* command, std::vector<double>* floor) {
        for (int done = 0; done < rounds && ok; done += round) {
            const int n = std::min(round, rounds - done);
            ok = ocutrax_bench::time_commands(n, command) && udp_round_trips(n, floor);
        }
    };
    ocutrax_bench::quiet_then_loaded([&](const char* condition) {
        if (!ok) {
            return;
        }
        // The stand-in tracker answers each command at once, as the floor's echo does: the
        // library's own cost.
        {
            std::vector<double> command;
            std::vector<double> floor;
            ocutrax_bench::Feeder feeder;
            if (!feeder.connect_library()) {
                close_ocutrax_system();
                ok = false;
                return;
            }
            std::atomic<bool> stop{false};
            std::thread answer([&] {
                while (!stop.load()) {
                    uint32_t number = 0;
                    if (feeder.receive_request(&number, 100)) {
                        feeder.send_command_result(number, 0);
                    }
                }
            });
            alternate(&command, &floor);
            stop.store(true);
            answer.join();
            close_ocutrax_system();
            if (!ok) {
                return;
            }
            const std::string row = std::string(condition) + ", stand-in";
            ocutrax_bench::print_comparison_row(row.c_str(), figures(command), figures(floor));
        }
        // The simulated tracker, which parses and carries out each command: the whole way.
        std::vector<double> command;
        std::vector<double> floor;
        ocutrax_sim::Simulator sim;
        std::string error;
        if (!sim.start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", error.c_str());
            ok = false;
            return;
        }
        if (open_ocutrax_system(0, nullptr) != OCUTRAX_OPEN_SUCCESS || ocutrax_open() != 0) {
            std::fprintf(stderr, "could not connect to the simulated tracker\n");
            close_ocutrax_system();
            ok = false;
            return;
        }
        alternate(&command, &floor);
        close_ocutrax_system();
        if (!ok) {
            return;
        }
        const std::string row = std::string(condition) + ", simulated";
        ocutrax_bench::print_comparison_row(row.c_str(), figures(command), figures(floor));
        std::fflush(stdout);
    });
    return ok ? 0 : 1;
}
