#pragma once

#include "CommandLine.hpp"

#include <optional>

namespace oskel {

// The commands that work on the catalogue through the store: folder, list,
// new-app, new-web, edit, duplicate, delete, rebuild, workspace. Nothing when
// the command is not one of them.
std::optional<int> runCatalogueCommand(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services);

// The help lines of those commands.
extern const char* catalogueCommandsHelp;

} // namespace oskel
