#pragma once

#include "TemporaryDirectory.hpp"
#include "common/PropertyList.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace oskel::test {

// What a fixture app (tests/support/launcher/original-app.sh) recorded when it
// started.
struct AppStart {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string workingFolder;
    std::string program; // the path it was started by ($0)
    pid_t pid = 0;
};

// A call a stand-in recorded: its kind ("alert", "javascript", "lookup") and
// its fields (alert: message; javascript: program, then arguments; lookup:
// identifier, found path or empty).
struct ToolCall {
    std::string kind;
    std::vector<std::string> fields;
};

// Runs generated launchers for real with /bin/sh, inside a temporary home.
// The macOS-only tools they call by absolute path are rewritten, in the copy
// of the script that is run, to the stand-ins in tests/support/launcher/; ps is
// found on PATH. Nothing here is part of the product.
class LauncherHarness {
public:
    LauncherHarness();

    const std::filesystem::path& root() const { return m_folder.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    // Searched by the "path to application id" stand-in.
    std::filesystem::path applications() const { return root() / "Applications"; }
    std::filesystem::path recordFolder() const { return root() / "record"; }

    // An app folder whose executable records how it was started.
    void makeOriginalApp(const std::filesystem::path& app, const std::string& bundleIdentifier,
        const std::string& executable = "App", PlistDictionary extraInfo = {}) const;

    // A program that records how it was started, like an original app's
    // executable: the Exec program of a desktop entry.
    void makeRecordingProgram(const std::filesystem::path& program) const;

    // An instance bundle folder with Contents/Resources and the launcher at
    // Contents/MacOS/OskelLauncher; returns the launcher's path.
    std::filesystem::path makeInstanceBundle(const std::filesystem::path& bundle, std::string_view script) const;
    // Replaces only the launcher of an existing bundle.
    void replaceLauncher(const std::filesystem::path& bundle, std::string_view script) const;

    // The user's preferred languages, as "defaults read -g AppleLanguages" shows them.
    void setPreferredLanguages(const std::vector<std::string>& languages) const;

    // Starts the bundle's launcher; the app it starts stays running until
    // releaseApps() when `appStays` is set.
    enum class AppStays { no, yes };
    pid_t start(const std::filesystem::path& bundle, const std::vector<std::string>& arguments = {},
        AppStays appStays = AppStays::no, const std::map<std::string, std::string>& extraEnvironment = {}) const;
    // Starts any program with the environment launchers get, plus additions.
    pid_t startProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
        const std::map<std::string, std::string>& extraEnvironment = {}) const;
    // Waits for the process to end; its exit status, or 128 + signal.
    static int wait(pid_t pid);
    int run(const std::filesystem::path& bundle, const std::vector<std::string>& arguments = {}) const
    {
        return wait(start(bundle, arguments));
    }
    void releaseApps() const;

    // In the order they happened.
    std::vector<AppStart> appStarts() const;
    std::vector<ToolCall> toolCalls(std::string_view kind) const;

    // The environment every launcher starts with (without test additions).
    std::map<std::string, std::string> baseEnvironment() const;

    // Polls until the condition holds or the timeout passes; the final result.
    static bool waitUntil(
        const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

    // The launcher text with the macOS tool paths pointing at the stand-ins.
    std::string withStandIns(std::string_view script) const;

private:
    TemporaryDirectory m_folder;
};

} // namespace oskel::test
