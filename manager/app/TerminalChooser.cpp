/*
 * Asks on a terminal which routing candidate should take a link. chooseCandidate writes the
 * router's chooser title, explanation and a numbered list ending in Cancel, then reads answers
 * line by line until one is valid, returning a zero-based index or no choice.
 */
#include "TerminalChooser.hpp"

#include "common/Text.hpp"
#include "manager/routing/LinkRouter.hpp"

#include <istream>
#include <ostream>

namespace oskel {

TerminalChooser::TerminalChooser(std::istream& in, std::ostream& out, bool interactive)
    : m_in(in)
    , m_out(out)
    , m_interactive(interactive)
{
}

std::optional<std::size_t> TerminalChooser::chooseCandidate(const std::vector<RoutingCandidate>& candidates)
{
    // Without a terminal it returns before writing anything, so no prompt is printed and no input
    // is read.
    if (!m_interactive)
        return std::nullopt;
    m_out << LinkRouter::chooserTitle << "\n" << LinkRouter::chooserExplanation << "\n";
    for (std::size_t index = 0; index < candidates.size(); ++index)
        m_out << "  " << index + 1 << ". " << candidates[index].title << "\n";
    std::size_t cancel = candidates.size() + 1;
    m_out << "  " << cancel << ". Cancel\n";
    for (;;) {
        m_out << "Number: " << std::flush;
        std::string line;
        // End of input or an empty answer is a cancel, like closing the dialog.
        if (!std::getline(m_in, line))
            return std::nullopt;
        std::string answer = trimWhitespaceAndNewlines(line);
        if (answer.empty())
            return std::nullopt;
        auto number = parseDecimalInteger(answer);
        // With 3 candidates, cancel is 4: answering 2 returns index 1, answering 4 cancels, and 0,
        // 9 or text that is not a number print the hint and ask again.
        if (number && *number >= 1 && static_cast<std::size_t>(*number) < cancel)
            return static_cast<std::size_t>(*number - 1);
        if (number && static_cast<std::size_t>(*number) == cancel)
            return std::nullopt;
        m_out << "Type a number from 1 to " << cancel << ".\n";
    }
}

} // namespace oskel
