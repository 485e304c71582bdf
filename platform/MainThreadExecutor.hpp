#pragma once

#include <functional>

namespace oskel::platform {

// The thread that owns the models (the store, the view models and the views):
// work done elsewhere hands its results to it through post(), so that
// observable fields are only ever touched there.
class MainThreadExecutor {
public:
    virtual ~MainThreadExecutor() = default;

    // Queues `task` to run on the main thread, after the tasks queued before
    // it and never inside post() itself. Safe to call from any thread.
    virtual void post(std::function<void()> task) = 0;

    // On the main thread: runs queued tasks (and, in a program, the rest of
    // its main loop) until `done` returns true. For the command line, which
    // waits on the same operations the window follows without waiting.
    virtual void runUntil(const std::function<bool()>& done) = 0;
};

} // namespace oskel::platform
