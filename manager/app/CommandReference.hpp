#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace oskel {

// The bash completion script for a parser: subcommands, options, the allowed
// values of options checked with oneOf, and files or folders for arguments
// whose type is FILE or FOLDER. Made from the parser's own definitions, so it
// cannot drift from what the command line accepts.
std::string bashCompletion(CLI::App& root);

// The manual page (roff, section 1) of a parser, from the same definitions.
std::string manualPage(CLI::App& root, const std::string& version);

} // namespace oskel
