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
