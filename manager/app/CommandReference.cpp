#include "CommandReference.hpp"

#include "CommandContext.hpp"

#include <cstdio>
#include <functional>
#include <sstream>

namespace oskel {

namespace {

    std::vector<CLI::App*> subcommandsOf(CLI::App& app)
    {
        return app.get_subcommands([](CLI::App*) { return true; });
    }

    std::vector<CLI::Option*> optionsOf(CLI::App& app, bool positional)
    {
        return app.get_options([positional](CLI::Option* option) { return option->get_positional() == positional; });
    }

    // Every command with its path below the root ("" for the root itself).
    void forEachCommand(
        CLI::App& app, const std::string& path, const std::function<void(CLI::App&, const std::string&)>& visit)
    {
        visit(app, path);
        for (auto* sub : subcommandsOf(app))
            forEachCommand(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), visit);
    }

    std::vector<std::string> namesOf(const CLI::Option& option)
    {
        std::vector<std::string> names;
        for (const auto& name : option.get_snames())
            names.push_back("-" + name);
        for (const auto& name : option.get_lnames())
            names.push_back("--" + name);
        return names;
    }

    std::string allowedValues(CLI::Option& option)
    {
        try {
            return option.get_validator(oneOfValidatorName)->get_description();
        } catch (const CLI::OptionNotFound&) {
            return {};
        }
    }

    std::string joined(const std::vector<std::string>& words, const char* separator = " ")
    {
        std::string text;
        for (const auto& word : words)
            text += (text.empty() ? "" : separator) + word;
        return text;
    }

    // The completion of a value: its allowed words, or files or folders.
    std::string valueCompletion(CLI::Option& option)
    {
        if (auto values = allowedValues(option); !values.empty()) {
            std::string words = values;
            for (auto& character : words)
                character = character == '|' ? ' ' : character;
            return "COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))";
        }
        // Names of the user's instances and workspaces, read line by line so
        // that no part of a name is expanded by the shell.
        auto names = [](const char* command, int field) {
            return "local name; while IFS= read -r name; do [[ $name == \"$cur\"* ]] && COMPREPLY+=(\"$name\"); "
                   "done < <(\"${COMP_WORDS[0]}\" "
                + std::string(command) + " 2>/dev/null | cut -f" + std::to_string(field) + ")";
        };
        if (option.get_positional() && option.get_name(true) == instanceArgument)
            return names("list", 3);
        if (option.get_positional() && option.get_name(true) == workspaceArgument)
            return names("workspace list", 2);
        if (option.get_type_name() == fileType)
            return "COMPREPLY=($(compgen -f -- \"$cur\"))";
        if (option.get_type_name() == folderType)
            return "COMPREPLY=($(compgen -d -- \"$cur\"))";
        return "COMPREPLY=()";
    }

    // Text for roff: backslashes and dashes escaped, no line starting a
    // request, and characters beyond ASCII (typographic quotes, the
    // ellipsis) as \[uXXXX] so that troff needs no input encoding.
    std::string roff(const std::string& text)
    {
        std::string escaped;
        bool lineStart = true;
        for (std::size_t i = 0; i < text.size(); ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if (lineStart && (byte == '.' || byte == '\''))
                escaped += "\\&";
            lineStart = byte == '\n';
            if (byte == '\\')
                escaped += "\\e";
            else if (byte == '-')
                escaped += "\\-";
            else if (byte < 0x80)
                escaped += static_cast<char>(byte);
            else {
                // The texts are the program's own, valid UTF-8.
                std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                char32_t code = byte & (0x7F >> length);
                for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
                    code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
                i += length - 1;
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(code));
                escaped += buffer;
            }
        }
        return escaped;
    }

    std::string usageOf(const CLI::App& command)
    {
        auto usage = std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter())
                         ->make_usage(&command, commandPath(command));
        const std::string prefix = "Usage: ";
        if (usage.rfind(prefix, 0) == 0)
            usage.erase(0, prefix.size());
        while (!usage.empty() && usage.back() == '\n')
            usage.pop_back();
        return usage;
    }

    void describeArguments(std::ostringstream& page, CLI::App& command)
    {
        for (auto* option : optionsOf(command, true))
            page << ".TP\n\\fI" << roff(option->get_name(true)) << "\\fR\n" << roff(option->get_description()) << "\n";
        for (auto* option : optionsOf(command, false)) {
            // Every command has --help; the manual says so once.
            if (option == command.get_help_ptr() && command.get_parent())
                continue;
            page << ".TP\n";
            auto names = namesOf(*option);
            for (std::size_t i = 0; i < names.size(); ++i)
                page << (i ? ", " : "") << "\\fB" << roff(names[i]) << "\\fR";
            if (option->get_items_expected_max() > 0) {
                // The allowed values follow in words.
                auto type = option->get_type_name();
                type = type.substr(0, type.find(':'));
                auto values = allowedValues(*option);
                page << " \\fI" << roff(type) << "\\fR";
                page << "\n" << roff(option->get_description());
                if (!values.empty())
                    page << " One of: " << roff(joined(CLI::detail::split(values, '|'), ", ")) << ".";
                page << "\n";
            } else
                page << "\n" << roff(option->get_description()) << "\n";
        }
    }

} // namespace

std::string bashCompletion(CLI::App& root)
{
    std::ostringstream script;
    script
        << "# bash completion for oskel; generated from its command definitions, do not edit.\n"
        << "_oskel() {\n"
        << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} path=\"\" i word skip=0 ended=0 "
           "given=0\n"
        << "    COMPREPLY=()\n"
        << "    # Find the command typed so far and count its arguments, stepping over option values.\n"
        << "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
        << "        word=${COMP_WORDS[i]}\n"
        << "        if ((skip)); then skip=0; continue; fi\n"
        << "        if ((ended)); then given=$((given + 1)); continue; fi\n"
        << "        if [[ $word == -- ]]; then ended=1; continue; fi\n"
        << "        case \"$path|$word\" in\n";
    forEachCommand(root, "", [&](CLI::App& command, const std::string& path) {
        for (auto* sub : subcommandsOf(command))
            script << "            \"" << path << "|" << sub->get_name() << "\") path=\"" << commandPath(*sub).substr(6)
                   << "\" given=0 ;;\n";
        for (auto* option : optionsOf(command, false))
            if (option->get_items_expected_max() > 0)
                for (const auto& name : namesOf(*option))
                    script << "            \"" << path << "|" << name << "\") skip=1 ;;\n";
    });
    script << "            *) [[ $word == -* ]] || given=$((given + 1)) ;;\n"
           << "        esac\n"
           << "    done\n"
           << "    case \"$path|$prev\" in\n";
    forEachCommand(root, "", [&](CLI::App& command, const std::string& path) {
        for (auto* option : optionsOf(command, false))
            if (option->get_items_expected_max() > 0)
                for (const auto& name : namesOf(*option))
                    script << "        \"" << path << "|" << name << "\") " << valueCompletion(*option)
                           << "; return ;;\n";
    });
    script << "    esac\n"
           << "    case $path in\n";
    forEachCommand(root, "", [&](CLI::App& command, const std::string& path) {
        std::vector<std::string> options, subcommands;
        for (auto* option : optionsOf(command, false))
            for (const auto& name : namesOf(*option))
                options.push_back(name);
        for (auto* sub : subcommandsOf(command))
            subcommands.push_back(sub->get_name());
        // The argument being typed: the first one not yet given.
        std::string positional = "case $given in";
        int index = 0;
        for (auto* option : optionsOf(command, true))
            positional += " " + std::to_string(index++) + ") " + valueCompletion(*option) + " ;;";
        positional += " esac";
        script << "        \"" << path << "\")\n"
               << "            if [[ $cur == -* && $ended == 0 ]]; then\n"
               << "                COMPREPLY=($(compgen -W '" << joined(options) << "' -- \"$cur\"))\n";
        if (!subcommands.empty())
            script << "            else\n"
                   << "                COMPREPLY=($(compgen -W '" << joined(subcommands) << "' -- \"$cur\"))\n";
        else
            script << "            else\n"
                   << "                " << positional << "\n";
        script << "            fi ;;\n";
    });
    script << "    esac\n"
           << "}\n"
           << "complete -o filenames -F _oskel oskel\n";
    return script.str();
}

std::string manualPage(CLI::App& root, const std::string& version)
{
    std::ostringstream page;
    page << ".\\\" Generated from the command definitions of oskel; do not edit.\n"
         << ".TH OSKEL 1 \"\" \"" << roff(version) << "\" \"User Commands\"\n"
         << ".SH NAME\n"
         << "oskel \\- " << roff(root.get_description()) << "\n"
         << ".SH SYNOPSIS\n"
         << ".B oskel\n"
         << "[\\fB\\-\\-help\\fR] [\\fB\\-\\-version\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
         << ".SH OPTIONS\n";
    describeArguments(page, root);
    page << ".SH COMMANDS\n";
    forEachCommand(root, "", [&](CLI::App& command, const std::string& path) {
        if (path.empty())
            return;
        page << ".SS \"" << roff(usageOf(command)) << "\"\n" << roff(command.get_description()) << "\n";
        describeArguments(page, command);
    });
    page << ".SH NOTES\n.nf\n" << roff(root.get_footer()) << "\n.fi\n";
    return page.str();
}

} // namespace oskel
