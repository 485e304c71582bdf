#include "CommandLine.hpp"

#include "CatalogueCommands.hpp"
#include "manager/catalogue/LibraryFile.hpp"

#include <filesystem>
#include <ostream>
#include <sys/stat.h>

namespace oskel {

namespace {

    constexpr const char* helpHead = R"(Usage: oskel COMMAND [OPTIONS]

Runs further copies of installed applications and turns websites into
applications of their own.

Commands:
  help                 Show this help.
  library check        Read the library file and report what it holds.
)";

    constexpr const char* helpTail = R"(
Files:
  Library       $XDG_DATA_HOME/Oskel/Library.json (default ~/.local/share)
)";

    int libraryCheck(std::ostream& out, std::ostream& err)
    {
        LibraryFile file(libraryURL());
        out << "Library: " << file.path().string() << "\n";
        struct stat status { };
        if (::stat(file.path().c_str(), &status) != 0) {
            out << "The library file does not exist yet; it is written when the first instance is made.\n";
            return 0;
        }
        Library library = file.load();
        if (file.loadProblem()) {
            err << "The library file cannot be used: " << *file.loadProblem() << "\n"
                << "Oskel starts with an empty catalogue and keeps this file aside before it saves.\n";
            return 1;
        }
        int outdated = 0;
        for (const auto& instance : library.instances)
            outdated += isOutdated(instance);
        int repaired = repairNames(library.instances);
        out << library.instances.size() << (library.instances.size() == 1 ? " instance, " : " instances, ")
            << library.workspaces.size() << (library.workspaces.size() == 1 ? " workspace" : " workspaces") << "\n";
        if (outdated > 0)
            out << outdated << " outdated (built with an older launcher).\n";
        if (repaired > 0)
            out << repaired << " with names that need cleaning (they are rebuilt under the clean name).\n";
        out << "The library is valid.\n";
        return 0;
    }

} // namespace

int runCommandLine(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services)
{
    if (arguments.empty() || arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h") {
        out << helpHead << catalogueCommandsHelp << helpTail;
        return 0;
    }
    const std::string& command = arguments[0];
    if (command == "library" && arguments.size() == 2 && arguments[1] == "check")
        return libraryCheck(out, err);
    if (auto status = runCatalogueCommand(arguments, out, err, services))
        return *status;
    err << "oskel: unknown command \u201C" << command << "\u201D. Run \u201Coskel help\u201D for the list.\n";
    return 2;
}

} // namespace oskel
