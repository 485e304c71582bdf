#include "SpawnApplicationOpener.hpp"

#include "common/PropertyList.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <glib.h>
#include <spawn.h>

extern char** environ;

namespace oskel::platform {

namespace {

    // The executable's name from the bundle's Info.plist. It is a name inside
    // "Contents/MacOS", never a path that could lead out of the bundle.
    std::optional<std::string> executableName(const std::filesystem::path& bundle)
    {
        auto root = readPropertyListFile(bundle / "Contents" / "Info.plist");
        if (!root || !root->dictionary())
            return std::nullopt;
        auto found = root->dictionary()->find("CFBundleExecutable");
        if (found == root->dictionary()->end() || !found->second.string())
            return std::nullopt;
        const std::string& name = *found->second.string();
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos
            || name.find('\0') != std::string::npos)
            return std::nullopt;
        return name;
    }

    class SpawnSettings {
    public:
        SpawnSettings()
        {
            posix_spawn_file_actions_init(&actions);
            posix_spawnattr_init(&attributes);
        }
        ~SpawnSettings()
        {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
        SpawnSettings(const SpawnSettings&) = delete;
        SpawnSettings& operator=(const SpawnSettings&) = delete;

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
    };

    void reap(GPid, gint, gpointer) { }

} // namespace

std::int32_t SpawnApplicationOpener::openApplication(const std::filesystem::path& bundle)
{
    auto name = executableName(bundle);
    if (!name)
        throw OpenApplicationError("The application \u201C" + bundle.stem().string() + "\u201D can\u2019t be opened.");
    std::string program = (bundle / "Contents" / "MacOS" / *name).string();

    SpawnSettings settings;
    posix_spawn_file_actions_addopen(&settings.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&settings.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&settings.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);
    posix_spawn_file_actions_addchdir_np(&settings.actions, "/");
    // A program we start must not inherit our blocked or ignored signals.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&settings.attributes, &none);
    posix_spawnattr_setsigdefault(&settings.attributes, &all);
    posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::string argument0 = program;
    char* arguments[] = { argument0.data(), nullptr };
    pid_t pid = 0;
    int failure = posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, arguments, environ);
    if (failure != 0)
        throw OpenApplicationError(std::strerror(failure));
    // The main loop reaps the process when it ends; a short-lived program
    // (the command line) exits first and leaves it to init.
    g_child_watch_add(pid, reap, nullptr);
    return pid;
}

} // namespace oskel::platform
