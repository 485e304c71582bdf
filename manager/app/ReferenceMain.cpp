// Writes the bash completion script and the manual page of `oskel` at build
// time: reference FOLDER writes FOLDER/oskel and FOLDER/oskel.1.
#include "CommandContext.hpp"
#include "CommandReference.hpp"
#include "common/AtomicFile.hpp"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: oskel_reference FOLDER\n";
        return 2;
    }
    std::ostringstream sink;
    oskel::CommandContext context(sink, sink, nullptr);
    CLI::App root;
    oskel::buildCommandLine(root, context);
    std::filesystem::path folder(argv[1]);
    try {
        std::filesystem::create_directories(folder);
        oskel::writeFileAtomically(folder / "oskel", oskel::bashCompletion(root));
        oskel::writeFileAtomically(folder / "oskel.1", oskel::manualPage(root, oskel::versionText()));
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
