#pragma once

#include "platform/ApplicationOpener.hpp"

namespace oskel::platform {

// Opens a bundle the way the desktop starts a program: its executable runs
// detached in a session of its own, in "/", with the standard streams on
// /dev/null and none of the opener's other descriptors. The opener's main
// loop reaps it when it ends, so it never lingers as a zombie.
class SpawnApplicationOpener final : public ApplicationOpener {
public:
    std::int32_t openApplication(const std::filesystem::path& bundle) override;
};

} // namespace oskel::platform
