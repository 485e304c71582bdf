#include "platform/FileWatch.hpp"

#include "common/AtomicFile.hpp"

#include <gio/gio.h>
#include <vector>

namespace oskel::platform {

namespace {

    // GIO's file monitor: inotify on the file's folder, so a replacement by
    // rename (the way every writer here saves) is seen as well as a removal.
    class GioFileWatch final : public FileWatch {
    public:
        GioFileWatch(const std::filesystem::path& file, std::function<void()> changed)
            : m_changed(std::move(changed))
        {
            watch(file);
            auto target = finalLinkTarget(file);
            if (target != file)
                watch(target);
        }

        ~GioFileWatch() override
        {
            for (auto* monitor : m_monitors) {
                g_signal_handlers_disconnect_by_data(monitor, this);
                g_file_monitor_cancel(monitor);
                g_object_unref(monitor);
            }
        }

    private:
        void watch(const std::filesystem::path& path)
        {
            GFile* file = g_file_new_for_path(path.c_str());
            GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
            g_object_unref(file);
            if (!monitor)
                return;
            g_signal_connect(monitor, "changed", G_CALLBACK(&GioFileWatch::onEvent), this);
            m_monitors.push_back(monitor);
        }

        static void onEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer self)
        {
            // A write in place is announced again when it is done; a change of
            // mode or owner leaves the content alone.
            if (event == G_FILE_MONITOR_EVENT_CHANGED || event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED)
                return;
            static_cast<GioFileWatch*>(self)->m_changed();
        }

        std::function<void()> m_changed;
        std::vector<GFileMonitor*> m_monitors;
    };

} // namespace

std::unique_ptr<FileWatch> watchFile(const std::filesystem::path& file, std::function<void()> changed)
{
    return std::make_unique<GioFileWatch>(file, std::move(changed));
}

} // namespace oskel::platform
