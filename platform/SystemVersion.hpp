#pragma once

#include <compare>

namespace oskel::platform {

// The version of the operating system release that runs this program.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    auto operator<=>(const SystemVersion&) const = default;
};

// On Linux the distribution's release (VERSION_ID of os-release: Debian 12
// is 12.0.0); 0.0.0 when the system does not say.
SystemVersion operatingSystemVersion();

} // namespace oskel::platform
