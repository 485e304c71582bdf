#pragma once

#include "manager/ui/InstanceDrafts.hpp"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel {

// A value typed into a form (or given on the command line) that cannot be
// used; what() is the message shown to the user.
class FormInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An instance or workspace name as it is stored: bidirectional marks removed
// and spaces trimmed at both ends, the way names are repaired when the
// library loads, so that a name given once is never "repaired" later.
// Why a typed name cannot be used, or nothing when it can: it must be UTF-8,
// must not be empty once cleaned, and must not hold control characters (line
// breaks included), which would end up in folder and menu entry names.
std::optional<std::string> nameProblem(std::string_view typed);
// The cleaned name; raises FormInputError with nameProblem's message.
std::string checkedName(std::string_view typed);

// The new-instance sheet's address rule (normalizeWebAddress); raises
// FormInputError "That doesn’t look like a website address." when the text is
// not an http or https address with a host.
WebAddress checkedWebAddress(std::string_view typed);

// The editor's "Extra Arguments" text: one argument per line. Lines that are
// empty or blank are dropped; every other line is kept exactly as typed.
std::vector<std::string> parseArgumentsText(std::string_view text);
std::string argumentsText(const std::vector<std::string>& arguments);

// The editor's "Environment Variables" text: NAME=value per line. The name is
// trimmed, the value kept as typed (it may hold "=" or be empty); lines
// without "=" or with an empty name are ignored; a later name wins.
std::map<std::string, std::string> parseEnvironmentText(std::string_view text);
// Entries sorted by name, each "name=value", joined with line feeds.
std::string environmentText(const std::map<std::string, std::string>& environment);

// The home-folder items with `item` switched on or off. An item switched on
// takes its place in the order of defaultHomeLinks(); items of the list that
// are not offered (a hand-edited library) are kept.
std::vector<std::string> withHomeLink(std::vector<std::string> links, const std::string& item, bool on);

// The items of a comma-separated list, trimmed, without blank ones.
std::vector<std::string> commaSeparatedItems(std::string_view list);

// Home-folder items given as one text, separated by commas: items are
// trimmed, blank ones and repeats dropped. Raises FormInputError naming an
// item that is not offered.
std::vector<std::string> parseHomeLinksList(std::string_view list);

// An instance or workspace named by its id or its exact name. Raises
// FormInputError when none matches, or when several share the name.
template <typename Record>
const Record& findByIdOrName(const std::vector<Record>& records, std::string_view key, std::string_view what)
{
    if (auto id = Uuid::fromString(std::string(key)))
        for (const auto& record : records)
            if (record.id == *id)
                return record;
    const Record* match = nullptr;
    for (const auto& record : records) {
        if (record.name != key)
            continue;
        if (match)
            throw FormInputError("Several " + std::string(what) + "s are named \u201C" + std::string(key)
                + "\u201D. Use the id instead.");
        match = &record;
    }
    if (!match)
        throw FormInputError("There is no " + std::string(what) + " \u201C" + std::string(key) + "\u201D.");
    return *match;
}

} // namespace oskel
