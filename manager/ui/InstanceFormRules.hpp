#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// The editor's "Extra Arguments" text: one argument per line. Lines that are
// empty or blank are dropped; every other line is kept exactly as typed.
std::vector<std::string> parseArgumentsText(std::string_view text);
std::string argumentsText(const std::vector<std::string>& arguments);

// The editor's "Environment Variables" text: NAME=value per line. The name is
// trimmed, the value kept as typed (it may hold "=" or be empty); lines
// without "=" or with an empty name are ignored; a later name wins.
std::map<std::string, std::string> parseEnvironmentText(std::string_view text);
// Entries sorted by name, each "name=value", joined with line feeds.
std::string environmentText(const std::map<std::string, std::string>& environment);

} // namespace oskel
