#pragma once

#include "CommandLine.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace oskel {

// The commands that start, quit and follow running instances: launch,
// quit, running, watch, registered with the command-line parser. Each takes
// its arguments already parsed; an instance is named by its id or its name.
// Results are exit statuses.
int launchInstances(
    const std::vector<std::string>& instances, std::ostream& out, std::ostream& err, CommandLineServices& services);
int quitInstances(
    const std::vector<std::string>& instances, std::ostream& out, std::ostream& err, CommandLineServices& services);
int listRunning(bool json, std::ostream& out, std::ostream& err, CommandLineServices& services);
// Prints a line each time an instance starts or stops running (with `json`,
// one JSON object per line), until interrupted (SIGINT or SIGTERM). Sleeps
// between events.
int watchRunning(bool json, std::ostream& out, std::ostream& err, CommandLineServices& services);

} // namespace oskel
