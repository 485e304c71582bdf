#pragma once

#include <optional>
#include <string>

namespace oskel {

// What a website tells about itself: its title and its best icon as PNG bytes.
struct SiteInfo {
    std::optional<std::string> title;
    std::optional<std::string> iconPNG;

    bool operator==(const SiteInfo&) const = default;
};

} // namespace oskel
