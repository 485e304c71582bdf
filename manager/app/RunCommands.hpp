#pragma once

#include "CommandLine.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace oskel {

// The commands that start, quit and follow running instances: launch,
// quit, running, watch. Each takes its arguments already parsed; INSTANCE is
// an id or a name. Results are exit statuses.
int launchInstances(
    const std::vector<std::string>& instances, std::ostream& out, std::ostream& err, CommandLineServices& services);
int quitInstances(
    const std::vector<std::string>& instances, std::ostream& out, std::ostream& err, CommandLineServices& services);
int listRunning(bool json, std::ostream& out, std::ostream& err, CommandLineServices& services);
// Prints a line each time an instance starts or stops running, until
// interrupted (SIGINT or SIGTERM). Sleeps between events.
int watchRunning(std::ostream& out, std::ostream& err, CommandLineServices& services);

// Parses and runs one of these commands; nothing when it is not one of them.
std::optional<int> runRunCommand(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services);

// Their help lines.
extern const char* runCommandsHelp;

} // namespace oskel
