#pragma once

#include "manager/routing/RoutingServices.hpp"

#include <iosfwd>

namespace oskel {

// The link router's chooser on a terminal: the copies as a numbered list with
// "Cancel" last, answered by typing a number. Without a terminal to ask (the
// desktop started Oskel with a link), the choice is cancelled at once.
class TerminalChooser final : public CandidateChooser {
public:
    TerminalChooser(std::istream& in, std::ostream& out, bool interactive);

    std::optional<std::size_t> chooseCandidate(const std::vector<RoutingCandidate>& candidates) override;

private:
    std::istream& m_in;
    std::ostream& m_out;
    bool m_interactive;
};

} // namespace oskel
