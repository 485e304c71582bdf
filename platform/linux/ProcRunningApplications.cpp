/*
 * Builds RunningApplication records from a /proc-style tree. snapshot lists every entry whose name
 * is a positive decimal number, and lookup takes one number; both go through read, which takes the
 * state from stat and looks for an enclosing .app bundle in cmdline's first two arguments, then in
 * the exe link. bundleIdentifier reads that bundle's Info.plist through a cache shared by all
 * calls and guarded by a mutex, since the const methods change it.
 */
#include "ProcRunningApplications.hpp"

#include "common/PropertyList.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace oskel::platform {

namespace fs = std::filesystem;

namespace {

    // Reads at most `limit` bytes: enough of /proc/PID/stat for the state,
    // and of /proc/PID/cmdline for the first two arguments.
    std::optional<std::string> readStart(const fs::path& path, std::size_t limit)
    {
        int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return std::nullopt;
        // The buffer is sized to the limit up front and trimmed to what was read, so a 300-byte
        // stat gives a 300-byte string.
        std::string content(limit, '\0');
        std::size_t total = 0;
        while (total < limit) {
            ssize_t count = ::read(descriptor, content.data() + total, limit - total);
            // A read interrupted by a signal is retried; any other error drops the whole file
            // rather than returning a partial prefix.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                ::close(descriptor);
                return std::nullopt;
            }
            if (count == 0)
                break;
            total += static_cast<std::size_t>(count);
        }
        ::close(descriptor);
        content.resize(total);
        return content;
    }

    std::optional<fs::path> readLink(const fs::path& path)
    {
        std::array<char, PATH_MAX> buffer;
        ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        // readlink adds no terminator and truncates silently, so a result that fills the whole
        // buffer may be cut and is refused, as is an empty or failed read.
        if (length <= 0 || static_cast<std::size_t>(length) == buffer.size())
            return std::nullopt;
        return fs::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    }

    // The state letter follows the last ")": the command name in parentheses
    // may itself hold ")" and blanks.
    std::optional<char> processState(std::string_view stat)
    {
        // Example: for "42 (a) b) S 1" the last ')' is the one after b, the next byte is a space,
        // and the state is 'S'.
        auto close = stat.rfind(')');
        if (close == std::string_view::npos || close + 2 >= stat.size() || stat[close + 1] != ' ')
            return std::nullopt;
        return stat[close + 2];
    }

    // The .app bundle whose Contents/MacOS folder holds the file at `path`.
    std::optional<fs::path> bundleHolding(const fs::path& path)
    {
        // Example: "/opt/Foo.app/Contents/MacOS/foo" climbs to MacOS, Contents and "/opt/Foo.app",
        // which matches; "/usr/bin/foo" does not.
        fs::path macOS = path.parent_path();
        fs::path contents = macOS.parent_path();
        fs::path bundle = contents.parent_path();
        if (macOS.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
            return bundle;
        return std::nullopt;
    }

    bool isShell(std::string_view program)
    {
        auto slash = program.rfind('/');
        auto name = slash == std::string_view::npos ? program : program.substr(slash + 1);
        return name == "sh" || name == "bash" || name == "dash" || name == "zsh" || name == "ksh";
    }

    std::optional<std::int32_t> processNumber(std::string_view name)
    {
        std::int32_t number = 0;
        // The whole name must parse, so ".", "..", "self" and "12a" are skipped, and zero or
        // negative numbers are refused.
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc {} || end != name.data() + name.size() || number <= 0)
            return std::nullopt;
        return number;
    }

} // namespace

ProcRunningApplications::ProcRunningApplications(fs::path procRoot)
    : m_procRoot(std::move(procRoot))
{
}

std::vector<RunningApplication> ProcRunningApplications::snapshot() const
{
    std::vector<RunningApplication> applications;
    // An unreadable root gives an empty list, not an error.
    DIR* folder = ::opendir(m_procRoot.c_str());
    if (!folder)
        return applications;
    while (const dirent* entry = ::readdir(folder)) {
        auto number = processNumber(entry->d_name);
        if (!number)
            continue;
        // A process that ends between the listing and the reading is left out.
        if (auto application = read(*number))
            applications.push_back(std::move(*application));
    }
    ::closedir(folder);
    return applications;
}

std::optional<RunningApplication> ProcRunningApplications::lookup(std::int32_t processIdentifier) const
{
    if (processIdentifier <= 0)
        return std::nullopt;
    return read(processIdentifier);
}

std::optional<RunningApplication> ProcRunningApplications::read(std::int32_t processIdentifier) const
{
    fs::path process = m_procRoot / std::to_string(processIdentifier);
    auto stat = readStart(process / "stat", 512);
    if (!stat)
        return std::nullopt;
    auto state = processState(*stat);
    if (!state)
        return std::nullopt;

    RunningApplication application;
    application.processIdentifier = processIdentifier;
    // 'Z' is a zombie and 'X' a dead process; every other state counts as not terminated.
    application.terminated = *state == 'Z' || *state == 'X';

    // argv[0] and argv[1]; a relative path is taken from the process's
    // working folder, as the process itself resolved it.
    auto cmdline = readStart(process / "cmdline", 2 * PATH_MAX + 2).value_or(std::string {});
    std::string_view arguments = cmdline;
    // Example: cmdline "sh\0./run\0" gives first "sh" and second "./run"; with no NUL at all,
    // second is empty.
    auto firstEnd = arguments.find('\0');
    std::string_view first = arguments.substr(0, firstEnd);
    std::string_view second = firstEnd == std::string_view::npos ? std::string_view {} : arguments.substr(firstEnd + 1);
    second = second.substr(0, second.find('\0'));
    auto resolved = [&](std::string_view argument) -> std::optional<fs::path> {
        // A bare name such as "sh" was found through PATH, which is not searched here, so it
        // resolves to nothing.
        if (argument.empty() || argument.find('/') == std::string_view::npos)
            return std::nullopt;
        fs::path path(argument);
        if (path.is_absolute())
            return path;
        auto folder = readLink(process / "cwd");
        return folder ? std::optional(*folder / path) : std::nullopt;
    };

    std::optional<fs::path> bundle;
    if (auto program = resolved(first))
        bundle = bundleHolding(*program);
    // A shell with an option first, as in "sh -c ...", is skipped, since its second argument is
    // not a script path.
    if (!bundle && isShell(first) && !second.starts_with('-'))
        if (auto script = resolved(second))
            bundle = bundleHolding(*script);
    // The exe link is the last resort; when it lies outside any bundle it still becomes the bundle
    // path, with no identifier.
    if (!bundle) {
        if (auto executable = readLink(process / "exe")) {
            bundle = bundleHolding(*executable);
            if (!bundle)
                application.bundlePath = *executable;
        }
    }
    if (bundle) {
        application.bundleIdentifier = bundleIdentifier(*bundle);
        application.bundlePath = std::move(*bundle);
    }
    return application;
}

std::optional<std::string> ProcRunningApplications::bundleIdentifier(const fs::path& bundle) const
{
    fs::path infoPlist = bundle / "Contents" / "Info.plist";
    struct stat status { };
    // The lock spans the stat, the cache check and any parse, so concurrent callers take turns
    // here and never see a half-written entry.
    std::lock_guard lock(m_cacheLock);
    if (::stat(infoPlist.c_str(), &status) != 0) {
        // A missing Info.plist drops the cached entry, so a file put back later is parsed again.
        m_identifiers.erase(bundle);
        return std::nullopt;
    }
    // The file number too: a file replaced atomically within the timestamp's
    // granularity keeps its modification time but not its number.
    auto cached = m_identifiers.find(bundle);
    if (cached != m_identifiers.end() && cached->second.modified.tv_sec == status.st_mtim.tv_sec
        && cached->second.modified.tv_nsec == status.st_mtim.tv_nsec && cached->second.fileNumber == status.st_ino)
        return cached->second.identifier;

    // The entry is stored even when no string CFBundleIdentifier is found, so such a plist is not
    // parsed again until it changes.
    CachedIdentifier entry { status.st_mtim, status.st_ino, std::nullopt };
    if (auto root = readPropertyListFile(infoPlist); root && root->dictionary()) {
        auto found = root->dictionary()->find("CFBundleIdentifier");
        if (found != root->dictionary()->end() && found->second.string())
            entry.identifier = *found->second.string();
    }
    m_identifiers[bundle] = entry;
    return entry.identifier;
}

} // namespace oskel::platform
