#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace oskel {

// The `oskel` command line. `arguments` excludes the program name. Errors are
// written to `err` in the system's own words; the result is the exit status.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace oskel
