/*
 * Wraps PCRE2 for UTF-8 patterns. The constructor compiles with UTF and Unicode properties, throws
 * RegularExpressionError with the library's message and offset on failure, then tries JIT
 * compilation. firstMatch and allMatches check the subject only when it is marked unchecked, then
 * match with the library's own check off and build each Match from the offset vector.
 */
#include "platform/RegularExpression.hpp"

#include "common/Text.hpp"

// Selects the 8-bit code-unit API, so the unsuffixed pcre2 names take UTF-8 bytes; it must come
// before the include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace oskel::platform {

struct RegularExpression::Compiled {
    pcre2_code* code = nullptr;
    ~Compiled() { pcre2_code_free(code); }
};

RegularExpression::RegularExpression(std::string_view pattern)
    : m_compiled(std::make_unique<Compiled>())
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_compiled->code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!m_compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw RegularExpressionError("The pattern \u201C" + std::string(pattern) + "\u201D is invalid at offset "
            + std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
    }
    // Without the compiler the interpreter still gives the same matches, only
    // slower, so a failure here is not an error.
    pcre2_jit_compile(m_compiled->code, PCRE2_JIT_COMPLETE);
}

// These are defaulted here, where Compiled is complete, since destroying a unique_ptr to it needs
// the full type.
RegularExpression::~RegularExpression() = default;
RegularExpression::RegularExpression(RegularExpression&&) noexcept = default;
RegularExpression& RegularExpression::operator=(RegularExpression&&) noexcept = default;

namespace {

    struct MatchData {
        pcre2_match_data* data;
        // Sized from the pattern, so the offset vector has one pair for the whole match plus one
        // for each capture group.
        explicit MatchData(const pcre2_code* code)
            : data(pcre2_match_data_create_from_pattern(code, nullptr))
        {
        }
        ~MatchData() { pcre2_match_data_free(data); }
    };

    RegularExpression::Match collect(std::string_view subject, pcre2_match_data* data, int count)
    {
        RegularExpression::Match match;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        for (int group = 0; group < count; ++group) {
            PCRE2_SIZE start = ovector[2 * group];
            PCRE2_SIZE end = ovector[2 * group + 1];
            // A group that took no part in the match comes out as nullopt, unlike one that matched
            // empty text, which gives an empty view.
            if (start == PCRE2_UNSET)
                match.groups.emplace_back(std::nullopt);
            else
                match.groups.emplace_back(subject.substr(start, end - start));
        }
        return match;
    }

} // namespace

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view subject, Subject kind) const
{
    // For any other kind, the caller must already hold valid UTF-8, since the match skips the
    // check.
    if (kind == Subject::unchecked && !isValidUtf8(subject))
        return std::nullopt;
    MatchData match(m_compiled->code);
    // The subject is known to be UTF-8 here; the library's own check would
    // repeat the pass on every call.
    int count = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
        PCRE2_NO_UTF_CHECK, match.data, nullptr);
    if (count <= 0)
        return std::nullopt;
    return collect(subject, match.data, static_cast<int>(pcre2_get_ovector_count(match.data)));
}

std::vector<RegularExpression::Match> RegularExpression::allMatches(std::string_view subject, Subject kind) const
{
    std::vector<Match> matches;
    if (kind == Subject::unchecked && !isValidUtf8(subject))
        return matches;
    MatchData match(m_compiled->code);
    PCRE2_SIZE start = 0;
    // The '<=' lets an empty match at the very end be found.
    while (start <= subject.size()) {
        int count = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
            PCRE2_NO_UTF_CHECK, match.data, nullptr);
        if (count <= 0)
            break;
        matches.push_back(collect(subject, match.data, static_cast<int>(pcre2_get_ovector_count(match.data))));
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
        PCRE2_SIZE end = ovector[1];
        // Example: with an empty pattern on "é" (bytes C3 A9), the match at 0 moves end past the
        // continuation byte to 2; the match at 2 is then recorded, and the loop stops.
        if (end == ovector[0]) {
            // An empty match: step over one whole character, never into one.
            if (end >= subject.size())
                break;
            ++end;
            while (end < subject.size() && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80)
                ++end;
        }
        start = end;
    }
    return matches;
}

} // namespace oskel::platform
