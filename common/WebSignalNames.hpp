#pragma once

#include <string_view>

namespace oskel {

// The names of the notifications the two programs exchange about web
// instances: a runtime announces its launch and termination, Oskel pings the
// running runtimes so that they announce themselves again, and asks one to
// quit; a runtime asks another to come forward for a notification click that
// the desktop delivered to the wrong process. Both programs use them, so they live below either.
namespace webSignalNames {
    inline constexpr std::string_view didLaunch = "com.norvane.oskel.web.didLaunch";
    inline constexpr std::string_view didTerminate = "com.norvane.oskel.web.didTerminate";
    inline constexpr std::string_view ping = "com.norvane.oskel.web.ping";
    inline constexpr std::string_view quit = "com.norvane.oskel.web.quit";
    inline constexpr std::string_view activate = "com.norvane.oskel.web.activate";
} // namespace webSignalNames

} // namespace oskel
