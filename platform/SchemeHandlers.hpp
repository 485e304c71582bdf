#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel::platform {

// The application the desktop opens a URL scheme with. Glossary: on Linux an
// application is known by its desktop id ("com.norvane.oskel.desktop"); its
// bundle identifier is the X-Oskel-BundleIdentifier of the entry where Oskel
// wrote one, else the desktop id without ".desktop".
struct SchemeHandler {
    std::string desktopID;
    std::optional<std::string> bundleIdentifier;

    bool operator==(const SchemeHandler&) const = default;
};

// The default handler of "<scheme>://" URLs (the x-scheme-handler/<scheme>
// default of the freedesktop MIME associations), or nothing when there is none.
std::optional<SchemeHandler> defaultHandlerForScheme(const std::string& scheme);

// The application bundle registered under a bundle identifier (see
// AppRegistration.hpp): the ".app" folder that holds the program its desktop
// entry runs. Nothing when no such entry exists or it names no bundle.
std::optional<std::filesystem::path> registeredBundle(const std::string& bundleIdentifier);

// Starts `executable` with `arguments`, detached from this process (a session
// of its own, no inherited terminal). Returns whether it started.
bool startDetached(const std::filesystem::path& executable, const std::vector<std::string>& arguments);

} // namespace oskel::platform
