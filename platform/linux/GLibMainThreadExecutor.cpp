#include "GLibMainThreadExecutor.hpp"

#include <glib.h>

namespace oskel::platform {

GLibMainThreadExecutor::GLibMainThreadExecutor(GMainContext* context)
    : m_context(g_main_context_ref(context ? context : g_main_context_default()))
{
}

GLibMainThreadExecutor::~GLibMainThreadExecutor() { g_main_context_unref(m_context); }

void GLibMainThreadExecutor::post(std::function<void()> task)
{
    // An idle source rather than g_main_context_invoke, which would run the
    // task at once when called on the main thread. Attaching is thread-safe
    // and wakes the context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, m_context);
    g_source_unref(source);
}

void GLibMainThreadExecutor::runUntil(const std::function<bool()>& done)
{
    while (!done())
        g_main_context_iteration(m_context, TRUE);
}

} // namespace oskel::platform
