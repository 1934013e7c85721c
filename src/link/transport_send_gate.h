// The gate between the sends and the socket's lifetime. Sends run beside one another and beside
// the receive thread, but never beside the opening or closing of the socket: each send passes
// the gate while the socket is open, and the stop shuts the gate to new sends and waits for
// those already through before the descriptor is closed, so that no send can reach a closed
// descriptor, or one the system has given to something else since. Nothing is held while a
// datagram goes out, so sends never wait for one another.
#pragma once

#include <condition_variable>
#include <mutex>

namespace ocutrax::link {

class SendGate {
  public:
    // Lets sends through (the socket is open).
    void open();
    // Refuses new sends, then waits until every send let through has finished.
    void shut_and_drain();

    // One send through the gate, for as long as it lives; `admitted` false when the gate was
    // shut (the send must not touch the socket).
    class Pass {
      public:
        explicit Pass(SendGate& gate);
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        bool admitted() const { return admitted_; }

      private:
        SendGate& gate_;
        bool admitted_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable drained_;
    bool open_ = false;
    unsigned in_flight_ = 0;
};

}  // namespace ocutrax::link
