#pragma once

#include "CommandLine.hpp"
#include "common/Enums.hpp"
#include "manager/catalogue/InstanceStore.hpp"
#include "platform/linux/GLibMainThreadExecutor.hpp"

#include <CLI/CLI.hpp>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oskel {

// A wrong use of the command line found after parsing (a value that only the
// command can judge); shown with the command's usage, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one run of the command line works with. Commands add themselves to the
// parser through it, and their actions run only after the whole command line
// has parsed, so `--help`, a typo or a missing argument never reach one.
class CommandContext {
public:
    // `services` may be null when the parser is only built to be described
    // (completion, manual page); actions then never run.
    CommandContext(std::ostream& out, std::ostream& err, CommandLineServices* services)
        : out(out)
        , err(err)
        , m_services(services)
    {
    }

    std::ostream& out;
    std::ostream& err;

    CommandLineServices& services() { return *m_services; }

    // The store, loaded on first use; commands that do not need the catalogue
    // never read the library.
    // A command makes one change as a rule: the library it read is kept for
    // that change, the one it saved is not.
    InstanceStore& store();
    // The same for a command that only shows the library: no copy of it is
    // kept for changes, which the command does not make.
    InstanceStore& storeForReading();
    bool storeWasUsed() const { return m_store != nullptr; }

    // Makes `name` a subcommand of `parent` that runs `action` (returning the
    // exit status) once the whole command line has parsed.
    CLI::App* command(
        CLI::App& parent, const std::string& name, const std::string& description, std::function<int()> action);
    // A subcommand that only groups others (`oskel workspace add`); one of
    // them must be given.
    CLI::App* group(CLI::App& parent, const std::string& name, const std::string& description);

    // The action of the subcommand that was given; nothing for a group or the
    // bare program.
    const std::function<int()>* actionOf(const CLI::App* command) const;

private:
    InstanceStore& openStore(LibraryFile::Keep keep);

    CommandLineServices* m_services;
    // The store's results come back on this thread's default main context,
    // which the commands run while they wait.
    platform::GLibMainThreadExecutor m_executor;
    std::unique_ptr<InstanceStore> m_store;
    std::map<const CLI::App*, std::function<int()>> m_actions;
};

// A group of subcommands, added to the root parser by one function in its own
// file. `order` places the group in the help (lower first).
using CommandGroup = void (*)(CLI::App& root, CommandContext& context);
struct CommandGroupRegistration {
    CommandGroupRegistration(int order, CommandGroup group);
};

// Adds every registered group to the root parser.
void addCommandGroups(CLI::App& root, CommandContext& context);

// "Oskel 1.0.0 (1)": the version and the build number.
std::string versionText();

// The root parser with every registered group, `help` and `--version`.
void buildCommandLine(CLI::App& root, CommandContext& context);

// Arguments with these names complete as the user's instance and workspace
// names in the shell.
inline constexpr const char* instanceArgument = "INSTANCE";
inline constexpr const char* workspaceArgument = "WORKSPACE";

// Arguments whose type is one of these complete as paths in the shell.
inline constexpr const char* fileType = "FILE";
inline constexpr const char* folderType = "FOLDER";

// `--json` on a command: the result as pretty-printed JSON instead of text.
void addJsonFlag(CLI::App& command, bool& json);

// Accepts exactly one of `values` and lists them all when the value is wrong.
// Its description is the values joined with "|"; the completion script and
// the manual page find it by its name.
inline constexpr const char* oneOfValidatorName = "oneOf";
CLI::Validator oneOf(std::vector<std::string> values);
// Accepts a comma-separated list whose items are each one of `values`
// (blank items are ignored).
CLI::Validator listOf(std::vector<std::string> values);
// The items of such a list, trimmed, without blank ones.
std::vector<std::string> listItems(const std::string& list);

template <typename E> CLI::Validator oneOfCases()
{
    std::vector<std::string> values;
    for (auto value : allCases<E>)
        values.emplace_back(rawValue(value));
    return oneOf(std::move(values));
}

// The full name of a command as typed ("oskel workspace add").
std::string commandPath(const CLI::App& command);

} // namespace oskel
