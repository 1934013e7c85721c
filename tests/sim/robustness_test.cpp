// The tracker must survive any datagram: truncated packets of every type at every length,
// forged length fields, over-long and empty datagrams, and random bytes.
#include <gtest/gtest.h>

#include <random>

#include "sim_fixture.h"

namespace sim_test {
namespace {

class Robustness : public SimTest {};

TEST_F(Robustness, SurvivesMalformedDatagramsAndStillAnswers) {
    start_connected();
    std::vector<Bytes> valid = {control_packet(2),
                                control_packet(16),
                                control_packet(17),
                                request_packet(22, 1, "set_idle_mode"),
                                request_packet(21, 2, "mode"),
                                request_packet(40, 3, ""),
                                message_packet(4, "hello"),
                                key_packet('c'),
                                key_packet(0xFFF0, 0)};
    std::size_t sent = 0;
    // Every prefix of every valid packet.
    for (const Bytes& packet : valid) {
        for (std::size_t n = 0; n <= packet.size(); ++n) {
            display.send(Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n)));
            ++sent;
        }
        ASSERT_TRUE(display.time_request())
            << "no answer after the prefixes of type " << int{packet[0]};
        ++sent;
    }
    // Length fields that claim more than the datagram holds, and texts without their NUL.
    Bytes request = request_packet(22, 9, "setup_menu_mode");
    for (const int length : {0xFFFF, 0x0100, 16, 15, 0}) {
        request[26] = static_cast<std::uint8_t>(length >> 8);
        request[27] = static_cast<std::uint8_t>(length);
        display.send(request);
        ++sent;
    }
    Bytes unterminated = request_packet(22, 10, "set_idle_mode");
    unterminated[28 + 13] = 'x';
    display.send(unterminated);
    // Over-long, and random datagrams of random types (a fixed seed keeps failures repeatable),
    // in batches with a time request between them, so the tracker is seen alive all along and
    // no socket buffer overflows.
    display.send(Bytes(600, 1));
    sent += 2;
    std::mt19937 random(20251223);
    for (int batch = 0; batch < 40; ++batch) {
        for (int i = 0; i < 50; ++i) {
            Bytes b(random() % 600);
            for (auto& byte : b) {
                byte = static_cast<std::uint8_t>(random());
            }
            if (!b.empty() && i % 2 == 0) {
                const std::uint8_t types[] = {1, 2, 3, 5, 99, 255};
                b[0] = types[random() % 6];
            }
            display.send(b);
            ++sent;
        }
        ASSERT_TRUE(display.time_request()) << "no answer after batch " << batch;
        ++sent;
    }
    // Still alive, still right.
    const auto time = display.time_request();
    ASSERT_TRUE(time);
    EXPECT_TRUE(sim->running());
    display.forget();
    ASSERT_TRUE(display.connect(2));
    EXPECT_EQ(ok("setup_menu_mode").mode, 3);
    EXPECT_GE(sim->received().size(), sent);  // every datagram was taken in
}

}  // namespace
}  // namespace sim_test
