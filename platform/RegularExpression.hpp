#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::platform {

// A pattern that cannot be compiled; what() names the fault and its offset.
class RegularExpressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A compiled regular expression over UTF-8 text with Unicode semantics
// (\s, \b and case folding beyond ASCII), inline flags such as (?is), lazy
// quantifiers and word boundaries. Compiled to machine code where the host
// can, so that a page of hundreds of kilobytes is searched in well under a
// millisecond. Immutable after construction and safe to share between threads.
class RegularExpression {
public:
    // Raises RegularExpressionError.
    explicit RegularExpression(std::string_view pattern);
    ~RegularExpression();
    RegularExpression(RegularExpression&&) noexcept;
    RegularExpression& operator=(RegularExpression&&) noexcept;

    // Byte ranges into the subject: group 0 is the whole match; a group that
    // took no part is nothing.
    struct Match {
        std::vector<std::optional<std::string_view>> groups;
    };

    // Whether the subject is already known to be valid UTF-8. Checking costs
    // a pass over the subject, so callers that validated it once say so.
    enum class Subject { unchecked, validUtf8 };

    // The first match, or nothing (also for a subject that is not UTF-8).
    std::optional<Match> firstMatch(std::string_view subject, Subject kind = Subject::unchecked) const;

    // Every non-overlapping match, in order.
    std::vector<Match> allMatches(std::string_view subject, Subject kind = Subject::unchecked) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

} // namespace oskel::platform
