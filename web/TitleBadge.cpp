/*
 * Turns page titles and numbers sent by the page into badge labels and window titles, and maps a
 * label to the launcher entry state. applyTitle relies on titleCount, and badgeForValue serves
 * numbers from the page. launcherEntryState reads a label back, which depends on every label being
 * either a decimal count or the uncounted mark.
 */
#include "TitleBadge.hpp"

#include <charconv>

namespace oskel::web {

std::optional<std::int64_t> titleCount(std::string_view title)
{
    auto isDigit = [](char character) { return character >= '0' && character <= '9'; };
    // Each opening bracket is tried in turn. In "(a) [3]" the "(" fails because no digit follows
    // it, and the scan moves on to find 3.
    for (std::size_t start = 0; start < title.size(); ++start) {
        if (title[start] != '(' && title[start] != '[')
            continue;
        std::size_t end = start + 1;
        while (end < title.size() && isDigit(title[end]))
            ++end;
        if (end == start + 1 || end >= title.size() || (title[end] != ')' && title[end] != ']'))
            continue;
        std::int64_t count = 0;
        auto digits = title.substr(start + 1, end - start - 1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), count).ec != std::errc {})
            count = 0;
        return count;
    }
    return std::nullopt;
}

BadgeLabel badgeForValue(std::int64_t value)
{
    if (value < 0)
        return std::string(uncountedBadge);
    if (value == 0)
        return std::nullopt;
    return std::to_string(value);
}

TitlePresentation applyTitle(std::string_view title, std::string_view name, bool pageControlsBadge)
{
    TitlePresentation presentation;
    presentation.windowTitle = std::string(title.empty() ? name : title);
    if (!title.empty() && title != name)
        presentation.subtitle = std::string(name);
    if (auto count = titleCount(title)) {
        presentation.changesBadge = true;
        // A count of 0, as in "Inbox (0)", still changes the badge, to none.
        presentation.badge = *count >= 1 ? BadgeLabel(std::to_string(*count)) : std::nullopt;
    } else if (!pageControlsBadge)
        presentation.changesBadge = true;
    return presentation;
}

LauncherEntryState launcherEntryState(const BadgeLabel& badge)
{
    if (!badge)
        return {};
    if (*badge == uncountedBadge)
        return { 0, false, true };
    std::int64_t count = 0;
    std::from_chars(badge->data(), badge->data() + badge->size(), count);
    return { count, true, false };
}

} // namespace oskel::web
