// Calls from several threads at once, as a program with a worker thread makes them. The suite
// of the ThreadSanitizer build shows what these leave to chance.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "ocutrax/ocutrax.h"
#include "simulator_link.h"

namespace {

using namespace std::chrono_literals;

class Threads : public ocutrax_test::SimulatorLink {};

// A worker sends messages while the main thread closes the link system: a message goes out
// whole, or is refused as on a closed link, and never reaches a socket that closed under it
// (or a descriptor that was already given to something else). Each round reopens and
// reconnects, so the close meets sends in every part of their way out.
TEST_F(Threads, ClosingTheLinkWhileAnotherThreadSendsIsSafe) {
    std::set<int> results;
    for (int round = 0; round < 20 && !HasFatalFailure(); ++round) {
        std::atomic<bool> sending{true};
        std::atomic<int> sent{0};
        std::set<int> seen;
        std::thread worker([&] {
            while (sending.load()) {
                seen.insert(ocutrax_send_message("WORKER"));
                sent.fetch_add(1);
            }
        });
        // The close comes while messages are going out.
        while (sent.load() < 50) {
            std::this_thread::yield();
        }
        close_ocutrax_system();
        // The worker keeps sending a little after the close, into the closed link.
        const int after_close = sent.load();
        while (sent.load() < after_close + 20) {
            std::this_thread::yield();
        }
        sending.store(false);
        worker.join();
        results.insert(seen.begin(), seen.end());
        ASSERT_EQ(open_ocutrax_system(0, nullptr), OCUTRAX_OPEN_SUCCESS);
        connect();
    }
    // Sent, refused because the link system is closed, or refused because it closed while the
    // message was on its way to the socket.
    for (const int r : results) {
        EXPECT_TRUE(r == 0 || r == OCUTRAX_NOT_CONNECTED || r == 10038) << "result " << r;
    }
    EXPECT_TRUE(results.count(0) == 1 && results.count(OCUTRAX_NOT_CONNECTED) == 1);
    // The link still works after all of it.
    EXPECT_EQ(eyemsg_printf("AFTER"), 0);
    EXPECT_TRUE(ocutrax_test::eventually([&] {
        const auto messages = sim->messages();
        return !messages.empty() && messages.back().text == "AFTER";
    }));
}

}  // namespace
