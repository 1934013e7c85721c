// ocutrax-tracker-sim: the simulated tracker as a program. See --help.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "operator_page/operator_page.h"
#include "tracker_sim.h"

int main(int argc, char** argv) {
    using namespace ocutrax_sim;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLine command_line = parse_command_line(arguments);
    if (command_line.help) {
        std::cout << manual_page();
        return 0;
    }
    if (command_line.help_markdown) {
        std::cout << readme_tables();
        return 0;
    }
    if (command_line.version) {
        std::cout << "ocutrax-tracker-sim " OCUTRAX_VERSION_TEXT "\n";
        return 0;
    }
    if (!command_line.error.empty()) {
        std::cerr << "ocutrax-tracker-sim: " << command_line.error << "\n"
                  << "Try ocutrax-tracker-sim --help.\n";
        return 2;
    }
    std::ofstream log_file;
    if (command_line.log_path == "-") {
        command_line.options.log = &std::cerr;
    } else if (!command_line.log_path.empty()) {
        log_file.open(command_line.log_path, std::ios::out | std::ios::trunc);
        if (!log_file) {
            std::cerr << "ocutrax-tracker-sim: cannot write the log " << command_line.log_path
                      << "\n";
            return 1;
        }
        command_line.options.log = &log_file;
    }

    // SIGINT and SIGTERM are taken by sigwait below, never by a handler in the middle of a
    // packet, so every thread starts with them blocked.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    Simulator simulator(command_line.options);
    std::string error;
    if (!simulator.start(&error)) {
        std::cerr << "ocutrax-tracker-sim: " << error << "\n";
        if (error.find("cannot bind") != std::string::npos) {
            // Taken by another tracker, not this machine's address, or a port below 1024 for a
            // user without the right to it.
            std::cerr << "ocutrax-tracker-sim: use --address/--port, or run inside a network "
                         "namespace as the README shows (tests/net/isolated "
                         "ocutrax-tracker-sim)\n";
        }
        return 1;
    }
    simulator.set_reply_delay_ms(command_line.reply_delay_ms);
    std::unique_ptr<OperatorPage> page;
    if (command_line.http) {
        page = std::make_unique<OperatorPage>(
            simulator, PageSettings{command_line.http_address, command_line.http_port});
        if (!page->start(&error)) {
            std::cerr << "ocutrax-tracker-sim: " << error << "\n";
            simulator.stop();
            return 1;
        }
    }
    std::cout << "ocutrax-tracker-sim: listening on " << command_line.options.address << ":"
              << command_line.options.port << " as \"" << command_line.options.name
              << "\"; data files go to " << simulator.data_dir() << "; type help for the console"
              << std::endl;
    if (page) {
        std::cout << "ocutrax-tracker-sim: operator page at " << page->url() << std::endl;
    }

    // The operator console reads standard input until it ends or the tracker stops; its end
    // does not stop the tracker (one started with no input keeps running until told to stop,
    // by a signal or the console's quit).
    std::atomic<bool> stopping{false};
    std::thread console([&simulator, &stopping] {
        std::string pending;
        char chunk[512];
        while (!stopping.load()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 100) <= 0) {
                continue;
            }
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0) {
                return;
            }
            pending.append(chunk, static_cast<std::size_t>(n));
            std::size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string answer = console_line(simulator, pending.substr(0, end));
                pending.erase(0, end + 1);
                if (!answer.empty()) {
                    std::cout << answer << std::endl;
                }
            }
        }
    });

    // Until a signal comes or the console's quit asks.
    const timespec tenth{0, 100'000'000};
    while (sigtimedwait(&stop_signals, nullptr, &tenth) < 0 && !simulator.quit_requested()) {
    }
    stopping = true;
    console.join();
    if (page) {
        page->stop();
    }
    simulator.stop();
    std::cout << "ocutrax-tracker-sim: stopped" << std::endl;
    return 0;
}
