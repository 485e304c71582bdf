/*
 * Watches folders for finished writes, renames and deletions through one inotify descriptor, read
 * by a GLib source on the thread-default main context. Handlers live in the shared State, keyed by
 * watch descriptor and subscription number. Each SignalSubscription holds a weak pointer to that
 * State and removes its handler; the kernel watch is dropped when a folder's last handler goes.
 * eventsArrived collects every call first and runs them afterwards, so handlers may end
 * subscriptions while events are being dispatched.
 */
#include "InotifyFolderWatcher.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <glib-unix.h>
#include <glib.h>
#include <map>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace oskel::platform {

using Handler = std::function<void(const std::optional<std::string>&)>;

struct InotifyFolderWatcher::State {
    int descriptor = -1;
    GSource* source = nullptr;
    // Counter for subscription numbers: each subscription takes the next one, so a number is never
    // reused while the watcher lives.
    int lastID = 0;
    // Watch descriptor → subscription number → handler. Watching the same
    // folder twice gives the same watch descriptor.
    std::map<int, std::map<int, std::shared_ptr<Handler>>> handlers;

    bool stillSubscribed(int watch, int id) const
    {
        auto found = handlers.find(watch);
        return found != handlers.end() && found->second.contains(id);
    }
};

namespace {

    struct Call {
        int watch;
        int id;
        std::shared_ptr<Handler> handler;
        std::optional<std::string> name;
        // The watch has ended; its handlers hear of it although they are no
        // longer subscribed.
        bool ended = false;
    };

    gboolean eventsArrived(gint descriptor, GIOCondition, gpointer data)
    {
        auto* state = static_cast<InotifyFolderWatcher::State*>(data);
        // Aligned so that event headers can be read in place from the buffer.
        alignas(inotify_event) std::array<char, 16384> buffer;
        std::vector<Call> calls;
        // The descriptor is non-blocking, so reads continue until the queue is empty and read
        // fails. The events are then dispatched together.
        for (;;) {
            ssize_t length = ::read(descriptor, buffer.data(), buffer.size());
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                break;
            for (char* next = buffer.data(); next < buffer.data() + length;) {
                auto* event = reinterpret_cast<inotify_event*>(next);
                next += sizeof(inotify_event) + event->len;
                // An overflow loses events for unknown folders, so every handler of every folder
                // is called with no name.
                if (event->mask & IN_Q_OVERFLOW) {
                    for (const auto& [watch, handlers] : state->handlers)
                        for (const auto& [id, handler] : handlers)
                            calls.push_back({ watch, id, handler, std::nullopt });
                    continue;
                }
                // A watch ended by its last subscription is already gone from the map, so its
                // later IN_IGNORED is skipped here.
                auto found = state->handlers.find(event->wd);
                if (found == state->handlers.end())
                    continue;
                if (event->mask & IN_IGNORED) {
                    // The folder is gone (or replaced); its watch ended with
                    // it, and whoever followed it must look again.
                    for (const auto& [id, handler] : found->second)
                        calls.push_back({ event->wd, id, handler, std::nullopt, true });
                    state->handlers.erase(found);
                    continue;
                }
                if (event->len == 0)
                    continue;
                // The name field may be padded with null bytes up to len.
                std::string name(event->name, ::strnlen(event->name, event->len));
                for (const auto& [id, handler] : found->second)
                    calls.push_back({ event->wd, id, handler, name });
            }
        }
        // A handler may end other subscriptions; those are not called.
        for (const auto& call : calls)
            if (call.ended || state->stillSubscribed(call.watch, call.id))
                (*call.handler)(call.name);
        // The source stays attached for as long as the descriptor lives.
        return G_SOURCE_CONTINUE;
    }

} // namespace

InotifyFolderWatcher::InotifyFolderWatcher()
    : m_state(std::make_shared<State>())
{
}

InotifyFolderWatcher::~InotifyFolderWatcher()
{
    // The source is destroyed first so that eventsArrived stops; its data is a raw pointer to this
    // State.
    if (m_state->source) {
        g_source_destroy(m_state->source);
        g_source_unref(m_state->source);
    }
    if (m_state->descriptor >= 0)
        ::close(m_state->descriptor);
    m_state->descriptor = -1;
    m_state->handlers.clear();
}

std::optional<SignalSubscription> InotifyFolderWatcher::watchFolder(
    const std::filesystem::path& folder, std::function<void(const std::optional<std::string>&)> changed)
{
    auto& state = *m_state;
    if (state.descriptor < 0) {
        state.descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (state.descriptor < 0)
            return std::nullopt;
        state.source = g_unix_fd_source_new(state.descriptor, G_IO_IN);
        g_source_set_callback(state.source, G_SOURCE_FUNC(eventsArrived), &state, nullptr);
        GMainContext* context = g_main_context_ref_thread_default();
        g_source_attach(state.source, context);
        g_main_context_unref(context);
    }
    // A write through "echo > file" ends with IN_CLOSE_WRITE, an atomic
    // replacement with IN_MOVED_TO; plain modifications are left out, so a
    // reader never sees a half-written file.
    int watch = ::inotify_add_watch(
        state.descriptor, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR);
    if (watch < 0)
        return std::nullopt;
    // A folder watched twice shares one watch descriptor. With subscriptions 1 and 2 on watch 3,
    // ending 1 keeps the kernel watch and ending 2 removes it.
    int id = ++state.lastID;
    state.handlers[watch][id] = std::make_shared<Handler>(std::move(changed));
    std::weak_ptr<State> weakState = m_state;
    return SignalSubscription([weakState, watch, id] {
        auto state = weakState.lock();
        if (!state)
            return;
        auto found = state->handlers.find(watch);
        if (found == state->handlers.end())
            return;
        found->second.erase(id);
        if (found->second.empty()) {
            state->handlers.erase(found);
            ::inotify_rm_watch(state->descriptor, watch);
        }
    });
}

} // namespace oskel::platform
