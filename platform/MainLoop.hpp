#pragma once

#include <chrono>
#include <functional>

namespace oskel::platform {

// Calls `tick` on the main loop every `interval` until the timer is destroyed;
// a destroyed timer never calls again. Intervals of whole seconds are
// scheduled coarsely, so that long timers wake the system no more than needed.
class RepeatingTimer {
public:
    RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

private:
    struct State;
    State* m_state;
};

// Runs `work` on a thread of its own, then the function it returns on the
// main loop. Whatever the continuation touches must still exist by then, so
// it checks that itself (see the callers' lifetime tokens).
void runInBackground(std::function<std::function<void()>()> work);

// Runs the main loop until `done` returns true or `timeout` passes; for
// command-line tools and tests that have no loop of their own. Returns
// whether `done` became true.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

} // namespace oskel::platform
