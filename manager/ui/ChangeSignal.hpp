#pragma once

#include "common/Observable.hpp"

#include <functional>

namespace oskel {

// Tells the views that a model changed; they read what they show again. The
// observation ends when its subscription is destroyed, as with the store's
// fields, so a view that goes away is never called afterwards.
class ChangeSignal {
public:
    using Connection = Subscription;

    [[nodiscard]] Subscription connect(std::function<void()> slot) const { return m_observers.add(std::move(slot)); }
    void emit() const { m_observers.notify(); }

private:
    mutable detail::ObserverList<> m_observers;
};

} // namespace oskel
