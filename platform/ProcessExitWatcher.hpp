#pragma once

#include "platform/SignalBus.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace oskel::platform {

// Tells when a process ends, whoever started it, without polling.
class ProcessExitWatcher {
public:
    virtual ~ProcessExitWatcher() = default;

    // Calls `ended` once on the main thread when the process ends (a zombie
    // has ended). Nothing when no such process exists any more; the
    // subscription ends the watch when destroyed.
    virtual std::optional<SignalSubscription> watchExit(std::int32_t processIdentifier, std::function<void()> ended)
        = 0;
};

} // namespace oskel::platform
