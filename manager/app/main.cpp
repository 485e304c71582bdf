#include "CommandLine.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return oskel::runCommandLine(arguments, std::cout, std::cerr);
}
