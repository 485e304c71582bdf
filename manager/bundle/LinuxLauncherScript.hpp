#pragma once

#include "manager/bundle/LauncherScript.hpp"
#include "manager/catalogue/Instance.hpp"

#include <string>
#include <vector>

namespace oskel {

// The launcher of an instance whose target is one of the desktop's own
// applications (a desktop entry). Same duties as an application bundle's
// launcher, in plain POSIX sh with the desktop's tools: find the app (its
// entry where it was, else by desktop file ID in the application folders),
// bring a copy that already runs forward instead of starting a second one on
// the same data, prepare the data folder, mark the environment and write the
// PID file, and exec the app's program with the instance's separation,
// language, appearance, arguments and environment.
//
// `execWords` are the entry's Exec line as words (program first, field codes
// dropped), read when the bundle is built. Every value from the instance or
// the entry reaches the script through shellQuote or shellPathWord.
std::string linuxLauncherScript(
    const Instance& instance, const std::vector<std::string>& execWords, RouteWatcher routeWatcher);

// The words after the Exec line's own on the exec line: the strategy's
// separation and the app's class switches, language and appearance switches,
// then the user's arguments.
std::vector<std::string> linuxLaunchArguments(const Instance& instance);

} // namespace oskel
