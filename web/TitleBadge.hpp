#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::web {

// The label on the instance's icon: a count ("3"), "●" for "something new"
// without a number, or nothing.
using BadgeLabel = std::optional<std::string>;
inline constexpr std::string_view uncountedBadge = "\u25CF";

// What a page title does to the window and the badge.
struct TitlePresentation {
    std::string windowTitle;
    std::string subtitle;
    // Whether the badge changes, and to what.
    bool changesBadge = false;
    BadgeLabel badge;

    bool operator==(const TitlePresentation&) const = default;
};

// The first count in a title: an opening round or square bracket, ASCII
// digits, a closing round or square bracket ("Inbox (12)", "[3] Chat",
// "(5]"). Digits that do not fit a signed 64-bit number count as 0.
std::optional<std::int64_t> titleCount(std::string_view title);

// The window shows the page title, or the instance name when the page has
// none; the subtitle names the instance when the title says something else. A
// count in the title sets the badge (or removes it for 0); a title without one
// removes the badge unless the page has taken the badge over.
TitlePresentation applyTitle(std::string_view title, std::string_view name, bool pageControlsBadge);

// The badge a page asks for with a number: negative means "●", 0 none.
BadgeLabel badgeForValue(std::int64_t value);

// The desktop's launcher entry has a count, whether it is shown, and an
// "urgent" mark. A count shows as such; "●", which has no number, becomes the
// urgent mark with no count shown; no badge clears both.
struct LauncherEntryState {
    std::int64_t count = 0;
    bool countVisible = false;
    bool urgent = false;

    bool operator==(const LauncherEntryState&) const = default;
};
LauncherEntryState launcherEntryState(const BadgeLabel& badge);

} // namespace oskel::web
