/*
 * Counts the sends in progress under a mutex, so that closing the gate can wait for the count to
 * reach zero.
 */
#include "link/transport_send_gate.h"

namespace ocutrax::link {

void SendGate::open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
}

void SendGate::shut_and_drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    open_ = false;
    drained_.wait(lock, [&] { return in_flight_ == 0; });
}

// Testing the gate and counting the send under one lock leaves no moment when shut_and_drain could
// miss an admitted send.
SendGate::Pass::Pass(SendGate& gate) : gate_(gate) {
    std::lock_guard<std::mutex> lock(gate_.mutex_);
    admitted_ = gate_.open_;
    if (admitted_) {
        ++gate_.in_flight_;
    }
}

SendGate::Pass::~Pass() {
    if (!admitted_) {
        return;
    }
    std::lock_guard<std::mutex> lock(gate_.mutex_);
    if (--gate_.in_flight_ == 0) {
        gate_.drained_.notify_all();
    }
}

}  // namespace ocutrax::link
