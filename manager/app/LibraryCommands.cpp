// `oskel library check` and `oskel library format`: they only read, so they
// can look at a library (or a copy of one) while Oskel runs.
#include "CommandContext.hpp"
#include "common/JsonWriter.hpp"
#include "manager/catalogue/LibraryFile.hpp"

#include <ostream>
#include <sys/stat.h>

namespace oskel {

namespace {

    // Shared by check and format; format adds no --json flag, so its json field stays false.
    struct Options {
        std::string file;
        bool json = false;
    };

    // What a load of the file found, the way the store would see it.
    struct Reading {
        std::filesystem::path path;
        // The value comes from lstat, so a symlink whose target is missing still counts as
        // existing.
        bool exists = false;
        Library library;
        // When set, it holds why the load could not be used; when empty, the library decoded.
        std::optional<std::string> problem;
        // The number of instances that isOutdated reports.
        int outdated = 0;
        // What repairNames returns for the loaded copy; the file on disk is not changed.
        int repaired = 0;
    };

    Reading readLibrary(CommandContext& context, const Options& options)
    {
        Reading reading;
        // An empty FILE means the user's own library path from the services.
        reading.path = options.file.empty() ? context.services().libraryPath : std::filesystem::path(options.file);
        struct stat status { };
        reading.exists = ::lstat(reading.path.c_str(), &status) == 0;
        // A missing default library is not an error, since check reports it as not written yet,
        // but a missing named FILE is.
        if (!reading.exists && !options.file.empty())
            throw std::runtime_error("There is no file \u201C" + options.file + "\u201D.");
        LibraryFile file(reading.path);
        reading.library = file.load(LibraryFile::Keep::nothing);
        reading.problem = file.loadProblem();
        for (const auto& instance : reading.library.instances)
            reading.outdated += isOutdated(instance);
        // repairNames changes the names in reading.library, which is why format prints the cleaned
        // names.
        reading.repaired = repairNames(reading.library.instances);
        return reading;
    }

    // For example, a count of 1 gives "1 instance" and a count of 0 gives "0 instances".
    std::string counted(std::size_t count, const char* one, const char* many)
    {
        return std::to_string(count) + " " + (count == 1 ? one : many);
    }

    // The JSON report is printed even for a missing file, with exists set to false and status 0.
    int check(CommandContext& context, const Options& options)
    {
        auto reading = readLibrary(context, options);
        if (options.json) {
            nlohmann::json report = {
                { "path", reading.path.string() },
                { "exists", reading.exists },
                { "valid", !reading.problem },
                { "problem", reading.problem ? nlohmann::json(*reading.problem) : nlohmann::json() },
                { "instances", reading.library.instances.size() },
                { "workspaces", reading.library.workspaces.size() },
                { "outdated", reading.outdated },
                { "namesToClean", reading.repaired },
            };
            context.out << writePrettyJson(report) << "\n";
            // As in the text output, only a problem makes the status 1.
            return reading.problem ? 1 : 0;
        }
        context.out << "Library: " << reading.path.string() << "\n";
        if (!reading.exists) {
            // A missing library is reported on out with status 0, not as a failure.
            context.out << "The library file does not exist yet; it is written when the first instance is made.\n";
            return 0;
        }
        if (reading.problem) {
            // A broken library is reported on err with status 1.
            context.err << "The library file cannot be used: " << *reading.problem << "\n"
                        << "Oskel keeps this file aside, untouched, the next time it opens the library, and starts "
                           "with an empty catalogue.\n";
            return 1;
        }
        context.out << counted(reading.library.instances.size(), "instance", "instances") << ", "
                    << counted(reading.library.workspaces.size(), "workspace", "workspaces") << "\n";
        if (reading.outdated > 0)
            context.out << reading.outdated << " outdated (built with an older launcher).\n";
        if (reading.repaired > 0)
            context.out << reading.repaired
                        << " with names that need cleaning (they are rebuilt under the clean name).\n";
        context.out << "The library is valid.\n";
        return 0;
    }

    // The exact bytes the next save would write: the decoded library with its
    // names cleaned, re-encoded.
    int format(CommandContext& context, const Options& options)
    {
        // Unlike check, format refuses a missing or broken file, and the runtime_error gives
        // status 1.
        auto reading = readLibrary(context, options);
        if (!reading.exists)
            throw std::runtime_error("There is no library file yet at \u201C" + reading.path.string() + "\u201D.");
        if (reading.problem)
            throw std::runtime_error("The library file cannot be used: " + *reading.problem);
        // The encoding is written as it is, with no newline added, so the output matches the bytes
        // of a save.
        context.out << encodeLibrary(reading.library);
        return 0;
    }

    void addLibraryCommands(CLI::App& root, CommandContext& context)
    {
        // The group itself has no action, so `oskel library` alone prints its help.
        auto* library = context.group(root, "library", "Read the library file without changing it.");

        auto checkOptions = std::make_shared<Options>();
        auto* checkCommand = context.command(*library, "check",
            "Read the library file (or FILE) and report what it holds, or why it cannot be used.",
            [&context, checkOptions] { return check(context, *checkOptions); });
        // FILE is an optional positional; the fileType type name makes the bash completion offer
        // file names.
        checkCommand->add_option("FILE", checkOptions->file, "A library file other than your own.")
            ->type_name(fileType);
        addJsonFlag(*checkCommand, checkOptions->json);

        auto formatOptions = std::make_shared<Options>();
        auto* formatCommand = context.command(*library, "format",
            "Print the library file (or FILE) exactly as the next save would write it.",
            [&context, formatOptions] { return format(context, *formatOptions); });
        formatCommand->add_option("FILE", formatOptions->file, "A library file other than your own.")
            ->type_name(fileType);
    }

    // Registers the group with the order value 10, below the inspect commands' 20.
    const CommandGroupRegistration registration(10, addLibraryCommands);

} // namespace

} // namespace oskel
