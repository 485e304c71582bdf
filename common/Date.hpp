#pragma once

#include <compare>

namespace oskel {

// A point in time as seconds (with fraction) since 2001-01-01 00:00:00 UTC,
// the reference date of every stored date in the system's files.
struct Date {
    double secondsSinceReferenceDate = 0;

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double referenceDateUnixTime = 978307200.0;

    static Date now();
    static Date fromUnixTime(double seconds) { return Date { seconds - referenceDateUnixTime }; }
    double unixTime() const { return secondsSinceReferenceDate + referenceDateUnixTime; }

    auto operator<=>(const Date&) const = default;
};

} // namespace oskel
