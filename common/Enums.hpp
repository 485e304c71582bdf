#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace oskel {

// Every enumeration of the system is stored by its raw value, a text equal to
// the case name. EnumNames<E>::names lists the raw values in case order.
template <typename E> struct EnumNames;

#define OSKEL_ENUM(Type, ...)                                                                                          \
    enum class Type { __VA_ARGS__ };                                                                                   \
    template <> struct EnumNames<Type> {                                                                               \
        static constexpr std::string_view joined = #__VA_ARGS__;                                                       \
    };

OSKEL_ENUM(InstanceKind, app, web)
OSKEL_ENUM(AppFamily, chromium, electron, firefox, native, sandboxed, iOS, web)
OSKEL_ENUM(SeparationLevel, full, instancesOnly, limited)
OSKEL_ENUM(BadgeColor, red, orange, yellow, green, mint, teal, blue, indigo, purple, pink, brown, gray)
OSKEL_ENUM(SeparationStrategy, chromiumUserDataDir, firefoxProfile, electronUserDataDir, homeOverride, none)
OSKEL_ENUM(LaunchMode, identity, direct)
OSKEL_ENUM(AppearanceOverride, system, light, dark)
OSKEL_ENUM(IconBadge, none, dot, text, emoji, symbol)
OSKEL_ENUM(IconImageStyle, asIs, rounded)
OSKEL_ENUM(IconTheme, automatic, light, dark)

#undef OSKEL_ENUM

namespace detail {
    // The case names, split at compile time from the declaration's own text so
    // that a case can never drift from its raw value.
    template <typename E> constexpr std::size_t caseCount()
    {
        std::size_t count = 1;
        for (char character : EnumNames<E>::joined)
            count += character == ',';
        return count;
    }

    template <typename E> constexpr auto caseNames()
    {
        std::array<std::string_view, caseCount<E>()> names {};
        std::string_view rest = EnumNames<E>::joined;
        for (auto& name : names) {
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            auto comma = rest.find(',');
            name = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view {} : rest.substr(comma + 1);
        }
        return names;
    }
}

template <typename E>
inline constexpr auto allCases = [] {
    std::array<E, detail::caseCount<E>()> cases {};
    for (std::size_t i = 0; i < cases.size(); ++i)
        cases[i] = static_cast<E>(i);
    return cases;
}();

template <typename E> constexpr std::string_view rawValue(E value)
{
    constexpr auto names = detail::caseNames<E>();
    return names[static_cast<std::size_t>(value)];
}

// Exact, case-sensitive match: "App" is not a kind.
template <typename E> constexpr std::optional<E> enumFromRaw(std::string_view text)
{
    constexpr auto names = detail::caseNames<E>();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text)
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace oskel
