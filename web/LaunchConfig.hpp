#pragma once

#include "WebUrl.hpp"
#include "common/InstanceConfig.hpp"
#include "common/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace oskel::web {

// The instance named on the command line: the argument after the first
// "--oskel-instance", read as a UUID in any letter case. Everything else on
// the command line is ignored.
std::optional<Uuid> instanceArgument(const std::vector<std::string>& arguments);

// A configuration the runtime can start with: the decoded record and its
// home page.
struct LaunchConfig {
    InstanceConfig config;
    WebUrl homeURL;
};

// The instance's "config.plist" from its folder "WebInstances/<UUID>" of the
// shared container. Nothing when the command line names no instance, there
// is no container, the file cannot be read or decoded, or it holds no URL
// that parses: the runtime then refuses to start.
std::optional<LaunchConfig> loadConfig(
    const std::vector<std::string>& arguments, const std::optional<std::filesystem::path>& container);

// Where the window starts: the URL stored at the last termination when it
// parses and lies on the home page's host (two absent hosts count as the
// same), otherwise the home page.
WebUrl startURL(const WebUrl& homeURL, const std::optional<std::string>& lastURL);

} // namespace oskel::web
