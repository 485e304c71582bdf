#pragma once

#include "manager/app/CommandLine.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace oskel::test {

// What one run of the command line printed and returned.
struct Output {
    int status;
    std::string out;
    std::string err;
};

// Runs the command line in-process, with this host's services or the given ones.
inline Output runOskel(const std::vector<std::string>& arguments, CommandLineServices* services = nullptr)
{
    std::ostringstream out, err;
    int status = services ? runCommandLine(arguments, out, err, *services) : runCommandLine(arguments, out, err);
    return { status, out.str(), err.str() };
}

} // namespace oskel::test
