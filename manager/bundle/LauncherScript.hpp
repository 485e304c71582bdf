#pragma once

#include "manager/catalogue/Instance.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The generator of the POSIX shell scripts that start instances. Every text
// it returns is the script byte for byte as it runs on the user's machine:
// lines joined by "\n", with a final "\n". Everything that comes from the
// instance (names, paths, arguments, environment, language) is written into
// the script through shellQuote or shellPathWord, never as raw text.

// A single-quoted shell word: quote, the text with every ' written as '\'',
// quote.
std::string shellQuote(std::string_view text);

// Like shellQuote, except that "~" becomes "$HOME" and "~/rest" becomes
// "$HOME" followed by shellQuote("/rest"). HOME is expanded when the line
// runs, so after the home-override export it names the instance folder.
std::string shellPathWord(std::string_view text);

// Pieces shared by the launchers of application bundles and of the
// desktop's applications.

// Lines joined with "\n", each one ended by it.
std::string joinLines(const std::vector<std::string>& lines);
// A data folder of empty text would make "$DATA" name nothing (or, as a home
// folder, the root of the disk), so it counts as no data folder.
bool hasDataFolder(const Instance& instance);
// The first four lines of every launcher: the interpreter, the comment naming
// the instance (a newline in the name becomes a blank), the editing hint and
// an empty line.
std::vector<std::string> launcherTitleLines(const Instance& instance);
// The two quoted words `fail` takes when the original app cannot be found:
// the English message, a blank, the Arabic one.
std::string missingOriginalFailArguments(const Instance& instance);
// The words of Chromium and Electron apps: the data folder, `classWord` when
// not empty (the window class switch), the language, dark mode.
std::vector<std::string> chromiumFamilyArguments(const Instance& instance, std::string_view classWord);
// "export KEY=value" for the instance's environment, keys in code-point
// order; keys that are not shell names are left out.
void appendUserEnvironment(const Instance& instance, std::vector<std::string>& lines);

// The opening lines shared by app and web launchers, ending with the marker
// line kFunctionsMarker and an empty line.
std::vector<std::string> launcherHeader(const Instance& instance);
inline constexpr std::string_view kFunctionsMarker = "##FUNCTIONS##";

// The words between the executable and "$@" on the exec line of an app
// launcher: the strategy's words, then the user's arguments.
std::vector<std::string> launchArguments(const Instance& instance);

// The identity-mode shell functions sync_mirror and prefs, ending with "}\n".
// overrideKeys are the keys of the bundle's overrides property list, sorted.
std::string mirrorFunctions(const Instance& instance, const std::vector<std::string>& overrideKeys);

// The variable through which an Electron app takes its data folder in
// addition to --user-data-dir, for the apps that need one.
std::optional<std::string_view> discordDataVariable(std::string_view targetBundleID);

// Whether an app launcher carries the route watcher block.
enum class RouteWatcher { absent, present };

// Direct-mode launchers of apps that declare a routable URL scheme carry the
// watcher; reads the original app's Info.plist at targetPath.
RouteWatcher routeWatcherFor(const Instance& instance);

// The complete app-instance launcher. The first form decides about the route
// watcher with routeWatcherFor; the second is told (for callers and tests that
// have already looked at the original app).
std::string appLauncherScript(const Instance& instance, const std::vector<std::string>& overrideKeys);
std::string appLauncherScript(
    const Instance& instance, const std::vector<std::string>& overrideKeys, RouteWatcher routeWatcher);

// The web-instance launcher: execs the web runtime at runnerURL (the
// "Oskel Web.app" folder) with --oskel-instance and the instance's UUID.
std::string webLauncherScript(const Instance& instance, const std::filesystem::path& runnerURL);

// The route watcher block, one element of an app launcher's line list (no
// final newline). Built once.
const std::string& routeWatcherBlock();

} // namespace oskel
