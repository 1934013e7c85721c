// Fields of the data status record that the application polls without the link lock (the data
// and block waits) while the receive thread changes them under it: both sides go through
// atomic references, so a poll always sees the other thread's last store.
#pragma once

#include <atomic>

namespace ocutrax::data {

template <typename T>
void publish(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

template <typename T>
T polled(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

}  // namespace ocutrax::data
