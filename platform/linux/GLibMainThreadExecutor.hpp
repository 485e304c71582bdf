#pragma once

#include "platform/MainThreadExecutor.hpp"

using GMainContext = struct _GMainContext;

namespace oskel::platform {

// Posts to a GLib main context: the default one (the programs' main loop),
// unless another is given. Tasks posted before the executor is destroyed
// still run; they must check themselves that what they touch is still there.
class GLibMainThreadExecutor : public MainThreadExecutor {
public:
    explicit GLibMainThreadExecutor(GMainContext* context = nullptr);
    ~GLibMainThreadExecutor() override;
    GLibMainThreadExecutor(const GLibMainThreadExecutor&) = delete;
    GLibMainThreadExecutor& operator=(const GLibMainThreadExecutor&) = delete;

    void post(std::function<void()> task) override;
    void runUntil(const std::function<bool()>& done) override;

private:
    GMainContext* m_context;
};

} // namespace oskel::platform
