/*
 * Watches a process's exit by opening a pidfd and attaching a GLib descriptor source to the
 * calling thread's default main context. When the descriptor turns readable, the callback runs
 * once and removes the source, and GLib's destroy notifier then closes the descriptor and frees
 * the watch.
 */
#include "PidfdExitWatcher.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage.
extern "C" {
#include <sys/pidfd.h>
}

namespace oskel::platform {

namespace {

    struct Watch {
        int descriptor;
        std::function<void()> ended;
    };

    gboolean processEnded(gint, GIOCondition, gpointer data)
    {
        // GLib keeps the watch alive until this returns, even when the
        // handler ends the subscription itself.
        static_cast<Watch*>(data)->ended();
        return G_SOURCE_REMOVE;
    }

    void freeWatch(gpointer data)
    {
        auto* watch = static_cast<Watch*>(data);
        ::close(watch->descriptor);
        delete watch;
    }

} // namespace

std::optional<SignalSubscription> PidfdExitWatcher::watchExit(
    std::int32_t processIdentifier, std::function<void()> ended)
{
    if (processIdentifier <= 0)
        return std::nullopt;
    int descriptor = ::pidfd_open(processIdentifier, 0);
    if (descriptor < 0)
        return std::nullopt;
    auto* watch = new Watch { descriptor, std::move(ended) };
    GSource* source = g_unix_fd_source_new(descriptor, G_IO_IN);
    g_source_set_callback(source, G_SOURCE_FUNC(processEnded), watch, freeWatch);
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    // The subscription keeps the reference from g_unix_fd_source_new, so the pointer stays valid
    // for g_source_destroy even after the callback has removed the source; destroying it also runs
    // freeWatch if that has not yet happened.
    return SignalSubscription([source] {
        g_source_destroy(source);
        g_source_unref(source);
    });
}

} // namespace oskel::platform
