// Waiting in tests for something that another thread or process brings about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ocutrax_test {

// Polls the condition every millisecond until it holds or the time is up.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace ocutrax_test
