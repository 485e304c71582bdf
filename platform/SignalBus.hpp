#pragma once

#include "common/Subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace oskel::platform {

// Ends a signal subscription when destroyed (see common/Subscription.hpp).
using SignalSubscription = oskel::Subscription;

// The broadcast channel the two programs share (the names are in
// common/WebSignalNames.hpp). Every process that observes a name receives every
// post of it, its own included. An object is an optional text: "no object" and
// the empty text are different things on the wire.
class SignalBus {
public:
    virtual ~SignalBus() = default;

    // Broadcasts `name` with `object`. Posting never fails visibly: a signal
    // nobody hears is not an error.
    virtual void post(std::string_view name, std::optional<std::string_view> object) = 0;

    // Calls `handler` on the main thread for every post of `name` until the
    // returned subscription is destroyed. When this returns the subscription
    // is in place, so a post made afterwards by anyone is delivered.
    virtual SignalSubscription observe(
        std::string_view name, std::function<void(const std::optional<std::string>& object)> handler)
        = 0;
};

// The session's bus, or nothing when the session has none (a headless
// machine without D-Bus): the programs then work without signals.
std::unique_ptr<SignalBus> sessionSignalBus();

} // namespace oskel::platform
