#pragma once

#include "platform/ProcessExitWatcher.hpp"

namespace oskel::platform {

// Process ends through pidfd: the kernel makes the descriptor readable when
// the process exits, child or not, and the main loop sleeps until then.
class PidfdExitWatcher final : public ProcessExitWatcher {
public:
    std::optional<SignalSubscription> watchExit(std::int32_t processIdentifier, std::function<void()> ended) override;
};

} // namespace oskel::platform
