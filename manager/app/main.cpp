#include "AppServices.hpp"
#include "CommandLine.hpp"

#include "platform/Url.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

// `oskel` alone opens the window, and so does a list of links ("slack://…"),
// which is how the desktop hands sign-in links to Oskel. No command has a
// name with "://" in it, so nothing that was a command line becomes a start
// of the window.
bool startsTheWindow(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
        if (!oskel::platform::urlScheme(argument) || argument.find("://") == std::string::npos)
            return false;
    return true;
}

// The window program sits beside this one in Contents/MacOS.
int execWindow(char** argv)
{
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    auto window = self.parent_path() / "oskel-window";
    ::execv(window.c_str(), argv);
    std::cerr << "Oskel\u2019s window couldn\u2019t be started (" << window.string() << ": " << std::strerror(errno)
              << "). Run \u201Coskel help\u201D for the command line.\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (startsTheWindow(arguments))
        return execWindow(argv);
    // Commands report their own failures; this catches what fails before or
    // around them (the host's services), so no run ends in an abort.
    try {
        oskel::AppServices services;
        return oskel::runCommandLine(arguments, std::cout, std::cerr, services);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
