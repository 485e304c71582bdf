/*
 * Builds the link helper bundle in the output folder and talks to it through request files. Each
 * request path checks the folder and the arguments, rewrites the bundle (Info.plist, PkgInfo and
 * the executable script), drops a uniquely named file into Resources/Requests, and starts the
 * helper. A delivery also holds a thread mutex and a folder lock, clears the previous LastResult,
 * and waits for the helper to write a new one, using inotify or timed polling.
 */
#include "LinkHelper.hpp"

#include "LinkHelperScript.hpp"
#include "common/AtomicFile.hpp"
#include "common/Text.hpp"
#include "common/Uuid.hpp"
#include "manager/bundle/InstanceBundle.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oskel {

namespace fs = std::filesystem;

namespace {

    constexpr std::string_view executableName = "LinkHelper";
    constexpr auto deliveryLimit = std::chrono::seconds(15);

    // Creates every missing level of the path. A failure is reported through raiseFileError with
    // the folder and the system error code.
    void createFolders(const fs::path& folder)
    {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error)
            raiseFileError("created", folder, error.value());
    }

    // Every request path calls this before touching the disk, so a missing folder raises noFolder
    // with nothing written.
    const fs::path& requireFolder(const std::optional<fs::path>& outputFolder)
    {
        if (!outputFolder)
            throw LinkHelper::HelperError::noFolder();
        return *outputFolder;
    }

    // Owns one file descriptor and closes it when destroyed. A negative value from a failed call
    // is held but never closed. Copying is deleted so that no descriptor is closed twice.
    class Descriptor {
    public:
        explicit Descriptor(int descriptor)
            : m_descriptor(descriptor)
        {
        }
        ~Descriptor()
        {
            if (m_descriptor >= 0)
                ::close(m_descriptor);
        }
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        int get() const { return m_descriptor; }

    private:
        int m_descriptor;
    };

} // namespace

LinkHelper::HelperError::HelperError(Kind kind, const std::string& description)
    : std::runtime_error(description)
    , m_kind(kind)
{
}

LinkHelper::HelperError LinkHelper::HelperError::noFolder()
{
    return HelperError(Kind::noFolder, "Choose a folder for your instances first (Oskel \u25B8 Settings).");
}

LinkHelper::HelperError LinkHelper::HelperError::unsafeArgument()
{
    return HelperError(Kind::unsafeArgument,
        "The link helper can\u2019t be given a name or path that contains a line break. Rename the item and try "
        "again.");
}

LinkHelper::LinkHelper(platform::ApplicationOpener& opener)
    : m_opener(opener)
{
}

PlistDictionary LinkHelper::infoPlist()
{
    // CFBundleExecutable must match the name of the script that ensureHelper writes into
    // Contents/MacOS, or the bundle would have no program to run.
    return {
        { "CFBundleIdentifier", "com.norvane.oskel.linkhelper" },
        { "CFBundleName", "Oskel Link Helper" },
        { "CFBundleDisplayName", "Oskel Link Helper" },
        { "CFBundleExecutable", std::string(executableName) },
        { "CFBundlePackageType", "APPL" },
        { "CFBundleInfoDictionaryVersion", "6.0" },
        { "CFBundleShortVersionString", "1.0" },
        { "CFBundleVersion", "7" },
        { "LSUIElement", true },
        { "NSAppleEventsUsageDescription", std::string(usageDescription) },
    };
}

std::string_view LinkHelper::scriptText() { return linkHelperScript::text; }

std::string LinkHelper::requestFileContent(const std::vector<std::string>& arguments)
{
    std::string content;
    bool first = true;
    // Each argument is checked before it is appended. The two-character view is needed because a
    // plain literal would end at its NUL.
    for (const auto& argument : arguments) {
        // The helper reads one argument per line and the shell cannot hold a
        // NUL: refuse rather than split or cut a path.
        if (argument.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
            throw HelperError::unsafeArgument();
        // The separator goes before every argument but the first, so {"deliver", "42", "x:y"}
        // becomes "deliver\n42\nx:y" with no trailing line feed. An empty list gives an empty
        // string.
        if (!first)
            content += '\n';
        content += argument;
        first = false;
    }
    return content;
}

std::optional<DeliveryOutcome> LinkHelper::classifyLastResult(std::string_view text)
{
    // Surrounding whitespace and line breaks are ignored, so "ok\n" counts as ok. An empty result
    // means the helper has not answered yet, and the caller keeps waiting.
    std::string result = trimWhitespaceAndNewlines(text);
    if (result.empty())
        return std::nullopt;
    if (result == "ok")
        return DeliveryOutcome::delivered;
    // Either code anywhere in the text counts as blocked, and any other non-empty text is a
    // failure.
    if (result.find("-1743") != std::string::npos || result.find("-1744") != std::string::npos)
        return DeliveryOutcome::blocked;
    return DeliveryOutcome::failed;
}

fs::path LinkHelper::ensureHelper(const std::optional<fs::path>& outputFolder)
{
    // The bundle is rewritten on every call and never reused: folders first, then Info.plist and
    // PkgInfo, then the script.
    fs::path helper = requireFolder(outputFolder) / bundleName;
    fs::path macOS = helper / "Contents" / "MacOS";
    createFolders(macOS);
    InstanceBundle::writeInfoPlistAndPkgInfo(infoPlist(), helper);
    fs::path script = macOS / executableName;
    writeFileAtomically(script, scriptText());
    // Mode 0755 lets the owner write the script and lets everyone read and run it. Without the
    // execute bit the bundle could not start.
    if (::chmod(script.c_str(), 0755) != 0)
        raiseFileError("made executable", script, errno);
    return helper;
}

void LinkHelper::runRequest(const std::vector<std::string>& arguments, const std::optional<fs::path>& outputFolder)
{
    // The folder and argument checks come first, so HelperError is raised before the helper or any
    // request file is written.
    requireFolder(outputFolder);
    std::string content = requestFileContent(arguments);
    fs::path helper = ensureHelper(outputFolder);
    fs::path requests = helper / "Contents" / "Resources" / "Requests";
    createFolders(requests);
    // A random UUID file name keeps concurrent requests from overwriting each other in the shared
    // Requests folder.
    writeFileAtomically(requests / (Uuid::random().uuidString() + ".req"), content);
    // Each call starts a helper process, which then picks up the waiting request files.
    m_opener.openApplication(helper);
}

void LinkHelper::setDefaultHandler(const std::string& bundleIdentifier, const std::vector<std::string>& schemes,
    const std::optional<fs::path>& outputFolder)
{
    // The request is "handler", the bundle identifier, then each scheme, for example "handler",
    // "a.b", "https".
    std::vector<std::string> arguments { "handler", bundleIdentifier };
    arguments.insert(arguments.end(), schemes.begin(), schemes.end());
    runRequest(arguments, outputFolder);
}

// For example, match "x" with pids {12, 345} gives {"quit", "x", "12", "345"}.
std::vector<std::string> LinkHelper::quitRequest(const std::string& match, const std::vector<std::int32_t>& pids)
{
    std::vector<std::string> arguments { "quit", match };
    for (auto pid : pids)
        arguments.push_back(std::to_string(pid));
    return arguments;
}

DeliveryOutcome LinkHelper::deliver(
    const std::string& url, std::int32_t pid, const std::optional<fs::path>& outputFolder)
{
    std::vector<std::string> arguments { "deliver", std::to_string(pid), url };
    // The checks run here as well, so a request that would be refused creates nothing, not even
    // the lock folder.
    requireFolder(outputFolder);
    requestFileContent(arguments);
    fs::path helper = ensureHelper(outputFolder);
    fs::path resources = helper / "Contents" / "Resources";
    createFolders(resources);
    fs::path result = resources / "LastResult";

    // There is one LastResult per helper: a lock on its folder keeps every
    // other delivery, in this process or another, waiting until this one has
    // read its result. (The helper's handler requests lock another folder,
    // so a helper never waits for the delivery that waits for it.)
    static std::mutex oneAtATime;
    // The mutex orders threads of this process and the flock below orders processes. Both are held
    // until return, when the folder descriptor closes and the guard is released.
    std::lock_guard processLock(oneAtATime);
    Descriptor folder(::open(resources.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        raiseFileError("opened", resources, errno);
    // The lock call is retried only when a signal interrupts the wait.
    while (::flock(folder.get(), LOCK_EX) != 0 && errno == EINTR) { }

    ::unlink(result.c_str());
    // Watch before the request goes out, so the result cannot slip past.
    Descriptor changes(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // IN_CLOSE_WRITE catches a result written in place, and IN_MOVED_TO catches one renamed into
    // the folder.
    if (changes.get() >= 0)
        ::inotify_add_watch(changes.get(), resources.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    runRequest(arguments, outputFolder);

    // The 15-second limit is measured on the steady clock, so changes to the wall clock neither
    // stretch nor cut it.
    auto deadline = std::chrono::steady_clock::now() + deliveryLimit;
    for (;;) {
        // LastResult is checked before every wait, so a result that is already there returns at
        // once. A file that is missing or still empty keeps the loop going.
        if (auto content = readWholeFile(result))
            if (auto outcome = classifyLastResult(*content))
                return *outcome;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Once the deadline passes without a result, the delivery counts as failed.
        if (left.count() <= 0)
            return DeliveryOutcome::failed;
        // Sleeps until the folder changes; without inotify, looks four times
        // a second instead.
        pollfd wait { changes.get(), POLLIN, 0 };
        // With 900 ms left, the wait is 900 ms under inotify but 250 ms when polling. With 40 ms
        // left, both wait 40 ms.
        int timeout
            = changes.get() >= 0 ? static_cast<int>(left.count()) : std::min(250, static_cast<int>(left.count()));
        ::poll(&wait, changes.get() >= 0 ? 1 : 0, timeout);
        // The events are not read for their content: any change just leads to rereading
        // LastResult. The descriptor is non-blocking, so the drain loop stops once the queue is
        // empty.
        if (changes.get() >= 0) {
            alignas(inotify_event) std::array<char, 4096> drained;
            while (::read(changes.get(), drained.data(), drained.size()) > 0) { }
        }
    }
}

} // namespace oskel
