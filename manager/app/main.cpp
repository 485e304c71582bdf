#include "AppServices.hpp"
#include "CommandLine.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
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
