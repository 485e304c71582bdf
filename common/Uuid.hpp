#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskel {

// A 128-bit identifier. Wherever one appears in files, paths, signals and
// defaults keys it is written as canonical upper-case text with hyphens
// (36 characters); any case is accepted when reading.
struct Uuid {
    std::array<std::uint8_t, 16> bytes {};

    // A fresh random (version 4) identifier.
    static Uuid random();
    static std::optional<Uuid> fromString(std::string_view text);

    // "1A2B3C4D-0000-4000-8000-00000000ABCD"
    std::string uuidString() const;

    auto operator<=>(const Uuid&) const = default;
    bool operator==(const Uuid&) const = default;
};

} // namespace oskel

template <> struct std::hash<oskel::Uuid> {
    std::size_t operator()(const oskel::Uuid& uuid) const noexcept
    {
        std::size_t value = 0;
        for (auto byte : uuid.bytes)
            value = value * 131 + byte;
        return value;
    }
};
