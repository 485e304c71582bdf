/*
 * Holds the state shared by one run of the command line. Groups of commands register themselves
 * during static initialisation, and addCommandGroups sorts them by order and calls each one to
 * build the parser. Each group adds subcommands through command(), which records the action
 * against the CLI11 subcommand pointer; after parsing, actionOf finds the action of the subcommand
 * that was given. The store opens only when an action first asks for it, and the validators here
 * restrict option values to fixed lists.
 */
#include "CommandContext.hpp"

#include "common/Text.hpp"
#include "manager/ui/InstanceFormRules.hpp"

#include <algorithm>

namespace oskel {

InstanceStore& CommandContext::store() { return openStore(LibraryFile::Keep::forOneChange); }

InstanceStore& CommandContext::storeForReading() { return openStore(LibraryFile::Keep::nothing); }

InstanceStore& CommandContext::openStore(LibraryFile::Keep keep)
{
    // The Keep mode is fixed by whichever of store() or storeForReading() is called first; later
    // calls return the same store, whatever mode they ask for.
    if (!m_store)
        m_store = std::make_unique<InstanceStore>(InstanceStore::Services { m_services->libraryPath,
            m_services->builder, m_services->defaults, m_services->moveToTrash, m_executor, keep });
    return *m_store;
}

CLI::App* CommandContext::command(
    CLI::App& parent, const std::string& name, const std::string& description, std::function<int()> action)
{
    auto* command = parent.add_subcommand(name, description);
    // The action is keyed by the subcommand pointer, and emplace leaves an existing entry for the
    // same pointer in place.
    m_actions.emplace(command, std::move(action));
    return command;
}

CLI::App* CommandContext::group(CLI::App& parent, const std::string& name, const std::string& description)
{
    auto* group = parent.add_subcommand(name, description);
    group->require_subcommand(1, 1);
    return group;
}

const std::function<int()>* CommandContext::actionOf(const CLI::App* command) const
{
    auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : &found->second;
}

namespace {

    std::vector<std::pair<int, CommandGroup>>& registeredGroups()
    {
        // A function-local static is created on first call, so registrations from other files'
        // static initialisers never reach a vector that does not exist yet.
        static std::vector<std::pair<int, CommandGroup>> groups;
        return groups;
    }

} // namespace

CommandGroupRegistration::CommandGroupRegistration(int order, CommandGroup group)
{
    registeredGroups().emplace_back(order, group);
}

void addCommandGroups(CLI::App& root, CommandContext& context)
{
    // Registration runs in static initialisation, whose order between files
    // is unspecified; the order number keeps the help stable.
    auto groups = registeredGroups();
    // The registry is sorted as a copy. stable_sort keeps groups with equal order numbers in the
    // order they were registered.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, add] : groups)
        add(root, context);
}

void addJsonFlag(CLI::App& command, bool& json) { command.add_flag("--json", json, "Print the result as JSON."); }

namespace {

    std::string joined(const std::vector<std::string>& values, const char* separator)
    {
        std::string text;
        for (const auto& value : values)
            text += (text.empty() ? "" : separator) + value;
        return text;
    }

    // Why `input` is not one of `values`, or nothing when it is.
    std::string refusal(const std::string& input, const std::vector<std::string>& values)
    {
        // Following CLI11's convention, an empty string means the value is accepted.
        if (std::find(values.begin(), values.end(), input) != values.end())
            return {};
        return "\u201C" + input + "\u201D is not one of " + joined(values, ", ") + ".";
    }

} // namespace

CLI::Validator oneOf(std::vector<std::string> values)
{
    auto description = joined(values, "|");
    return CLI::Validator(
        [values](std::string& input) { return refusal(input, values); }, description, oneOfValidatorName);
}

std::vector<std::string> listItems(const std::string& list) { return commaSeparatedItems(list); }

CLI::Validator listOf(std::vector<std::string> values)
{
    return CLI::Validator(
        [values](std::string& input) -> std::string {
            // The first item that fails determines the message. This validator gets no name,
            // unlike oneOf, so the completion script and the manual page do not find it by name.
            for (const auto& item : listItems(input))
                if (auto problem = refusal(item, values); !problem.empty())
                    return problem;
            return {};
        },
        joined(values, ","));
}

std::string commandPath(const CLI::App& command)
{
    std::string path = command.get_name();
    // The path is built by walking up to the root and prepending each parent's name, giving "oskel
    // workspace add" for the add subcommand.
    for (auto* parent = command.get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

} // namespace oskel
