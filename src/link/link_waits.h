// What the library's waits sleep on. The receive thread announces a change after every packet
// it has handled (with the link lock released again), and the connection calls after every
// change of the connection; a wait (the handshake, a command's result, a mode change, data)
// looks at what it waits for, and between its looks pauses until the next change or until its
// time is up. So a wait that waits long costs next to nothing, and still sees the packet that
// ends it as soon as the receive thread has handled it.
//
// A pause spins for a short while first (a reply usually comes within tens of microseconds,
// sooner than a sleeping thread could be woken), then sleeps, and never for longer than a few
// milliseconds at a time: a change that nobody announces (another thread of the application
// switching to dummy mode, a test's clock) is still seen within that time.
#pragma once

#include <cstdint>

namespace ocutrax::link {

// Wakes every paused wait: called after each packet handled and each change of the connection.
void announce_link_change();

// The pauses of one wait, made where the wait begins: it pauses for changes announced after the
// look that preceded the pause, so none that comes during a look is missed.
class LinkPause {
  public:
    LinkPause();
    LinkPause(const LinkPause&) = delete;
    LinkPause& operator=(const LinkPause&) = delete;

    // Returns once a change has been announced since the last return (or since the wait began),
    // once remaining_us microseconds have passed, or a few milliseconds at the most: true when
    // a change was announced.
    bool until_change(int64_t remaining_us);

  private:
    uint32_t seen_;
    bool spun_ = false;
};

// The microseconds from now until the library's clock reads end_ms milliseconds after start_ms
// (its own milliseconds, unsigned 32-bit), or 0 when it does already.
int64_t microseconds_until(uint32_t start_ms, uint32_t end_ms);

}  // namespace ocutrax::link
