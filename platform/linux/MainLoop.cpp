/*
 * Provides GLib main-loop helpers: a repeating timer whose heap State is the source's data,
 * background work whose continuation is handed to the default main context, and a bounded wait
 * that iterates the loop.
 */
#include "platform/MainLoop.hpp"

#include <glib.h>
#include <thread>

namespace oskel::platform {

struct RepeatingTimer::State {
    std::function<void()> tick;
    guint source = 0;
};

RepeatingTimer::RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick)
    : m_state(new State { std::move(tick) })
{
    auto fire = [](gpointer data) -> gboolean {
        static_cast<State*>(data)->tick();
        return G_SOURCE_CONTINUE;
    };
    // An interval of zero or less becomes 1 ms. Whole seconds use the seconds timer: 2000 ms
    // becomes 2 s, while 1500 ms stays 1500 ms.
    auto count = interval.count() > 0 ? interval.count() : 1;
    if (count % 1000 == 0)
        m_state->source = g_timeout_add_seconds(static_cast<guint>(count / 1000), fire, m_state);
    else
        m_state->source = g_timeout_add(static_cast<guint>(count), fire, m_state);
}

RepeatingTimer::~RepeatingTimer()
{
    // The source is removed before State is freed, so the callback cannot reach a deleted tick.
    g_source_remove(m_state->source);
    delete m_state;
}

void runInBackground(std::function<std::function<void()>()> work)
{
    std::thread([work = std::move(work)] {
        auto continuation = new std::function<void()>(work());
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            continuation, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }).detach();
}

bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    // The guard timer wakes a blocked iteration when the timeout passes; without it the loop could
    // sleep until some other event arrived.
    guint guard = g_timeout_add(
        static_cast<guint>(timeout.count()),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &timedOut);
    while (!done() && !timedOut && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    // A guard that fired has already removed itself, so it is removed here only when it has not
    // fired.
    if (!timedOut)
        g_source_remove(guard);
    // done() is read once more, so a condition met on the last iteration still counts even if time
    // ran out too.
    return done();
}

} // namespace oskel::platform
