/*
 * Builds the oskel command line on CLI11 and runs one invocation through it, turning the outcome
 * into an exit status. runCommandLine makes a CommandContext over the streams and services.
 * buildCommandLine then sets up the root, the help command and the command groups, and an unknown
 * first word is rejected before parsing. After the parse, the deepest subcommand reached picks the
 * action the context recorded for it. Help and version give 0, parse errors and UsageError give 2,
 * and other exceptions give 1. A store that is left with a last error also turns the result into
 * 1.
 */
#include "CommandLine.hpp"

#include "CommandContext.hpp"

#include <ostream>
#include <utility>

namespace oskel {

namespace {

    // addDashHints sets this as the footer of every command that takes positional arguments.
    constexpr const char* dashHint
        = "Put -- before an argument that starts with a dash (oskel duplicate -- -Draft), or join an option to "
          "its value (--name=-Draft).\n";

    // The exit statuses described here are the ones runCommandLine returns: 0, 1, and 2 from
    // usageError.
    constexpr const char* footer = R"(INSTANCE and WORKSPACE are an id or a name. Run "oskel COMMAND --help" for
the arguments and options of a command.

Files:
  library   $XDG_DATA_HOME/Oskel/Library.json (default ~/.local/share)
  settings  $XDG_CONFIG_HOME/oskel/com.norvane.oskel.plist (default ~/.config)

Exit status: 0 when the command did what was asked, 1 when it failed, 2 when
the command line itself is wrong.
)";

    std::string helpText(const CLI::App& command)
    {
        // Passing commandPath as the name makes the help of a subcommand show its whole path, not
        // its bare name.
        return command.get_formatter()->make_help(&command, commandPath(command), CLI::AppFormatMode::Normal);
    }

    // A mistake on the command line: what is wrong and how the command is used.
    int usageError(std::ostream& err, const CLI::App& command, const std::string& message)
    {
        // make_usage belongs to CLI::Formatter rather than to the base type that get_formatter
        // returns, hence the cast.
        err << commandPath(command) << ": " << message << "\n"
            << std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter())
                   ->make_usage(&command, commandPath(command))
            << "Run \u201C" << commandPath(command) << " --help\u201D for more.\n";
        // 2 is the status the footer gives for a wrong command line.
        return 2;
    }

    // Every command that takes names gets the hint on names that start with a dash.
    void addDashHints(CLI::App& command)
    {
        // With a filter, get_subcommands lists every defined subcommand, not just the parsed ones,
        // so the whole tree is walked.
        for (auto* subcommand : command.get_subcommands([](CLI::App*) { return true; })) {
            if (!subcommand->get_options([](const CLI::Option* option) { return option->get_positional(); }).empty())
                subcommand->footer(dashHint);
            addDashHints(*subcommand);
        }
    }

    // The subcommand the parser reached last, or the root.
    const CLI::App& deepestCommand(const CLI::App& app)
    {
        auto given = app.get_subcommands();
        // Without a filter, only the subcommands actually parsed are listed; require_subcommand(0,
        // 1) leaves at most one per level, so front() follows the single path taken.
        return given.empty() ? app : deepestCommand(*given.front());
    }

    void addHelpCommand(CLI::App& root, CommandContext& context)
    {
        // The words are held in a shared_ptr because both the COMMAND option and the action must
        // still reach them after this function returns; root and context are captured by reference
        // and must outlive the parse.
        auto words = std::make_shared<std::vector<std::string>>();
        auto* help = context.command(root, "help", "Show this help, or the help of COMMAND.", [&root, &context, words] {
            const CLI::App* command = &root;
            for (const auto& word : *words) {
                // Each word descends one level, matched by name or alias: "help workspace add"
                // goes from root to workspace to add.
                auto subcommands = command->get_subcommands([&](const CLI::App* sub) { return sub->check_name(word); });
                if (subcommands.empty())
                    throw UsageError("There is no command \u201C" + word + "\u201D.");
                command = subcommands.front();
            }
            context.out << helpText(*command);
            return 0;
        });
        help->add_option("COMMAND", *words, "A command, and a subcommand of it (help workspace add).");
    }

} // namespace

std::string versionText() { return "Oskel " OSKEL_VERSION " (" OSKEL_BUILD_NUMBER ")"; }

void buildCommandLine(CLI::App& root, CommandContext& context)
{
    root.name("oskel");
    root.description("Runs further copies of installed applications and turns websites into applications of their "
                     "own.");
    root.set_help_flag("-h,--help", "Show the help of this command and do nothing else.");
    root.set_version_flag("--version", versionText(), "Show the version.");
    // No subcommand is also allowed, so a bare `oskel` reaches the action lookup, finds none and
    // prints the root help.
    root.require_subcommand(0, 1);
    root.get_formatter()->column_width(30);
    root.get_formatter()->label("REQUIRED", "(required)");
    addHelpCommand(root, context);
    addCommandGroups(root, context);
    // Subcommands copy the footer they are made with, so it is set last.
    root.footer(footer);
    addDashHints(root);
}

int runCommandLine(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services)
{
    // The context and root live on this stack frame, which is what lets the actions capture them
    // by reference.
    CommandContext context(out, err, &services);
    CLI::App root;
    buildCommandLine(root, context);

    // A first word that is neither empty nor an option must name a top-level command. For example,
    // `oskel lst` gets "There is no command" and status 2 before parsing starts.
    if (!arguments.empty() && !arguments[0].empty() && arguments[0][0] != '-'
        && std::as_const(root)
               .get_subcommands([&](const CLI::App* sub) { return sub->check_name(arguments[0]); })
               .empty())
        return usageError(err, root, "There is no command \u201C" + arguments[0] + "\u201D.");

    // The parser takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        root.parse(reversed);
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return 0;
    } catch (const CLI::CallForHelp&) {
        // A help flag at any depth shows the help of the command reached: `oskel library check
        // --help` shows check's help.
        out << helpText(deepestCommand(root));
        return 0;
    } catch (const CLI::ParseError& error) {
        return usageError(err, deepestCommand(root), error.what());
    }

    const auto& command = deepestCommand(root);
    // Groups such as `library` have no action, so their help is printed with status 0.
    const auto* action = context.actionOf(&command);
    if (!action) {
        out << helpText(command);
        return 0;
    }
    int status;
    try {
        status = (*action)();
    } catch (const UsageError& error) {
        // Actions throw UsageError for a wrong word, such as an unknown COMMAND given to help, and
        // that gets the usage and status 2.
        return usageError(err, command, error.what());
    } catch (const std::exception& error) {
        // Any other failure is shown in its own words only, with status 1.
        err << error.what() << "\n";
        return 1;
    }
    // Store operations without a dialog report through the store's last error.
    if (context.storeWasUsed())
        if (const auto& message = context.store().lastError.get()) {
            err << *message << "\n";
            return 1;
        }
    return status;
}

} // namespace oskel
