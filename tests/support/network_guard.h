// Tests that open sockets run only inside a private network namespace made by tests/net/isolated
// or tests/net/topology, never on the machine's own network.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ocutrax_test {

// Empty when this process runs in a private network namespace; otherwise says why not.
std::string private_network_problem();

}  // namespace ocutrax_test

#define OCUTRAX_REQUIRE_PRIVATE_NETWORK()                                     \
    do {                                                                      \
        const std::string problem_ = ocutrax_test::private_network_problem(); \
        if (!problem_.empty()) {                                              \
            GTEST_FAIL() << "refusing to open the link: " << problem_;        \
        }                                                                     \
    } while (0)
