/*
 * Runs generated shell launchers inside a throwaway folder, with the absolute tool paths they call
 * rewritten to copies from the test support folder, and then reads back what the started programs
 * and tools recorded. The constructor lays out tools, home, Applications and record under root().
 * Script text goes through withStandIns before it is written as a bundle's launcher, and
 * startProgram spawns it with baseEnvironment() plus any test additions. Started apps leave one
 * app-* folder each and tools leave NUL-separated files under record/calls; appStarts and
 * toolCalls parse these back in order.
 */
#include "LauncherHarness.hpp"

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace oskel::test {

namespace fs = std::filesystem;

namespace {

    // Source folder of the replacement tool scripts; OSKEL_TEST_SUPPORT_DIR is a macro the build
    // has to define.
    const fs::path standInSource = fs::path(OSKEL_TEST_SUPPORT_DIR) / "launcher";

    // The tools launchers call by absolute path, and the stand-in of each.
    const std::pair<std::string_view, std::string_view> rewrittenTools[] = {
        { "/usr/libexec/PlistBuddy", "PlistBuddy" },
        { "/usr/bin/plutil", "plutil" },
        { "/usr/bin/defaults", "defaults" },
        { "/usr/bin/osascript", "osascript" },
        { "/usr/bin/stat", "stat" },
    };

    // Fields each ended by a NUL (a last one without it is kept too).
    std::vector<std::string> splitNul(const std::string& text)
    {
        // Examples: "a\0b\0" and "a\0b" both give {"a", "b"}, "a\0\0" gives {"a", ""}, "\0" gives
        // {""}, and an empty text gives no fields.
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\0', start);
            if (end == std::string::npos)
                end = text.size();
            fields.push_back(text.substr(start, end - start));
            // Skips the NUL itself; when no NUL was found, start goes past size() and the loop
            // ends.
            start = end + 1;
        }
        return fields;
    }

    // Creates the parent folders, overwrites any existing file and sets mode 0755 so the copy can
    // be executed.
    void copyExecutable(const fs::path& from, const fs::path& to)
    {
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                | fs::perms::others_exec);
    }

} // namespace

LauncherHarness::LauncherHarness()
{
    // Copied into the temporary folder, whose path has no blanks: the
    // launcher names PlistBuddy through an unquoted assignment.
    const fs::path tools = root() / "tools";
    // Only the short names are used here; each tool lands directly under tools/.
    for (const auto& [_, name] : rewrittenTools)
        copyExecutable(standInSource / name, tools / name);
    // The Python file is copied without execute bits, both beside the tools and into tools/bin
    // beside ps.
    fs::copy_file(standInSource / "standin.py", tools / "standin.py");
    // tools/bin comes first on PATH in baseEnvironment(), so a launcher that calls plain ps finds
    // this copy.
    copyExecutable(standInSource / "ps", tools / "bin/ps");
    fs::copy_file(standInSource / "standin.py", tools / "bin/standin.py");
    fs::create_directories(home());
    fs::create_directories(applications());
    fs::create_directories(recordFolder());
}

std::string LauncherHarness::withStandIns(std::string_view script) const
{
    // Every occurrence of each absolute path is replaced, e.g. "/usr/bin/plutil -convert" becomes
    // "<root>/tools/plutil -convert".
    std::string text(script);
    for (const auto& [tool, name] : rewrittenTools) {
        const std::string replacement = (root() / "tools" / name).string();
        // The search resumes after the inserted path, so the text that was just inserted is never
        // searched again.
        for (auto at = text.find(tool); at != std::string::npos; at = text.find(tool, at + replacement.size()))
            text.replace(at, tool.size(), replacement);
    }
    return text;
}

void LauncherHarness::makeOriginalApp(const fs::path& app, const std::string& bundleIdentifier,
    const std::string& executable, PlistDictionary extraInfo) const
{
    // Entries of extraInfo survive except the identifier and executable, which are always
    // overwritten; CFBundleName is added only when extraInfo has none.
    PlistDictionary info = std::move(extraInfo);
    info["CFBundleIdentifier"] = bundleIdentifier;
    info["CFBundleExecutable"] = executable;
    info.try_emplace("CFBundleName", "Original");
    writeFile(app / "Contents/Info.plist", serializePropertyList(info, PlistFormat::xml));
    // The executable goes under Contents/MacOS with the same name written to CFBundleExecutable.
    copyExecutable(standInSource / "original-app.sh", app / "Contents/MacOS" / executable);
}

void LauncherHarness::makeRecordingProgram(const fs::path& program) const
{
    copyExecutable(standInSource / "original-app.sh", program);
}

fs::path LauncherHarness::makeInstanceBundle(const fs::path& bundle, std::string_view script) const
{
    // Only Resources has to be made here; writeFile creates Contents/MacOS when it writes the
    // launcher.
    fs::create_directories(bundle / "Contents/Resources");
    replaceLauncher(bundle, script);
    return bundle / "Contents/MacOS/OskelLauncher";
}

void LauncherHarness::replaceLauncher(const fs::path& bundle, std::string_view script) const
{
    const fs::path launcher = bundle / "Contents/MacOS/OskelLauncher";
    writeFile(launcher, withStandIns(script));
    // Mode 0750: owner rwx, group r-x, nothing for others.
    fs::permissions(launcher, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void LauncherHarness::setPreferredLanguages(const std::vector<std::string>& languages) const
{
    PlistArray array(languages.begin(), languages.end());
    // Written as an XML property list under the harness home, not the real one.
    writeFile(home() / "Library/Preferences/.GlobalPreferences.plist",
        serializePropertyList(PlistDictionary { { "AppleLanguages", array } }, PlistFormat::xml));
}

std::map<std::string, std::string> LauncherHarness::baseEnvironment() const
{
    // PATH searches tools/bin ahead of /usr/bin and /bin; the two OSKEL_TEST_* entries pass the
    // record and Applications folders on to the programs that are started.
    return {
        { "HOME", home().string() },
        { "PATH", (root() / "tools/bin").string() + ":/usr/bin:/bin" },
        { "TMPDIR", root().string() },
        { "LANG", "C.UTF-8" },
        { "OSKEL_TEST_RECORD", recordFolder().string() },
        { "OSKEL_TEST_APPLICATIONS", applications().string() },
    };
}

pid_t LauncherHarness::start(const fs::path& bundle, const std::vector<std::string>& arguments, AppStays appStays,
    const std::map<std::string, std::string>& extraEnvironment) const
{
    auto environment = extraEnvironment;
    // Set after copying the additions, so it overrides any OSKEL_TEST_APP_STAYS they carry.
    if (appStays == AppStays::yes)
        environment["OSKEL_TEST_APP_STAYS"] = "1";
    return startProgram(bundle / "Contents/MacOS/OskelLauncher", arguments, environment);
}

pid_t LauncherHarness::startProgram(const fs::path& program, const std::vector<std::string>& arguments,
    const std::map<std::string, std::string>& extraEnvironment) const
{
    // Additions override base entries with the same name; because both are std::map, the resulting
    // "KEY=value" strings come out sorted by key.
    auto environment = baseEnvironment();
    for (const auto& [key, value] : extraEnvironment)
        environment[key] = value;
    std::vector<std::string> environmentTexts;
    for (const auto& [key, value] : environment)
        environmentTexts.push_back(key + "=" + value);

    // argv[0] is the program's own path.
    std::vector<std::string> argumentTexts { program.string() };
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    // The pointers point into the strings of texts, so argumentTexts and environmentTexts must
    // stay alive, unchanged, until posix_spawn returns; both arrays end with the nullptr that
    // posix_spawn needs.
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> result;
        for (auto& text : texts)
            result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    auto argv = pointers(argumentTexts);
    auto envp = pointers(environmentTexts);
    pid_t pid = 0;
    // No file actions or attributes: the child inherits this process's open descriptors, while its
    // environment is exactly envp and nothing from the test process is merged in.
    int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (error != 0)
        throw std::runtime_error("cannot start " + program.string() + ": " + std::to_string(error));
    return pid;
}

int LauncherHarness::wait(pid_t pid)
{
    int status = 0;
    // Retries waits that a signal interrupted; any other failure throws.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    // For example, exit(3) gives 3, and death by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An empty file; its presence is what matters.
void LauncherHarness::releaseApps() const { writeFile(recordFolder() / "stop", ""); }

std::vector<AppStart> LauncherHarness::appStarts() const
{
    std::vector<fs::path> folders;
    // Keeps only folders named app-*, skipping any with a .tmp extension.
    for (const auto& entry : fs::directory_iterator(recordFolder()))
        if (entry.is_directory() && entry.path().filename().string().starts_with("app-")
            && entry.path().extension() != ".tmp")
            folders.push_back(entry.path());
    // Sorted by folder name.
    std::sort(folders.begin(), folders.end());
    std::vector<AppStart> starts;
    for (const auto& folder : folders) {
        AppStart start;
        start.arguments = splitNul(readFile(folder / "arguments"));
        for (const auto& entry : splitNul(readFile(folder / "environment"))) {
            auto equals = entry.find('=');
            if (equals != std::string::npos)
                start.environment[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        start.workingFolder = readFile(folder / "folder");
        // The folder file's final character is dropped; an empty file stays empty.
        if (!start.workingFolder.empty())
            start.workingFolder.pop_back();
        start.program = readFile(folder / "program");
        // std::stoi throws when the pid file is empty or doesn't start with a number.
        start.pid = std::stoi(readFile(folder / "pid"));
        starts.push_back(std::move(start));
    }
    return starts;
}

std::vector<ToolCall> LauncherHarness::toolCalls(std::string_view kind) const
{
    std::vector<fs::path> files;
    // The calls folder only exists once some tool has recorded a call; without it the result is
    // empty.
    if (fs::exists(recordFolder() / "calls"))
        for (const auto& entry : fs::directory_iterator(recordFolder() / "calls"))
            if (entry.path().extension() != ".tmp")
                files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        // Names start with the time in nanoseconds; compare it as a number.
        auto time = [](const fs::path& path) { return std::stoull(path.filename().string()); };
        // For example a name starting with 9 sorts before one starting with 10, which plain text
        // order would reverse; std::stoull stops at the first non-digit and throws if the name has
        // no leading digits.
        return time(a) < time(b);
    });
    std::vector<ToolCall> calls;
    for (const auto& file : files) {
        auto fields = splitNul(readFile(file));
        // The first field is the kind; files of other kinds and empty files are skipped, and the
        // rest of the fields become the call's fields.
        if (fields.empty() || fields.front() != kind)
            continue;
        calls.push_back({ fields.front(), std::vector<std::string>(fields.begin() + 1, fields.end()) });
    }
    return calls;
}

bool LauncherHarness::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Checks every 20 ms until the deadline.
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last check after the deadline, so even a zero timeout evaluates the condition once.
    return condition();
}

} // namespace oskel::test
