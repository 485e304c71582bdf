#pragma once

#include "manager/catalogue/BundleWriter.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace oskel {

// Turns an instance into its bundle on disk, or brings an existing bundle up
// to date: location, icon, property lists, the identity-mode mirror, a web
// instance's shared files, the launcher, and the desktop's registration.
// A build that fails leaves things as they were: a new bundle is removed, a
// rename is undone, a new shared folder goes; files already rewritten in an
// existing bundle stay, and the next good build rewrites all of them.
class BundleBuilder final : public BundleWriter {
public:
    struct Environment {
        // The web runtime's bundle ("…/Oskel.app/Contents/Helpers/Oskel Web.app").
        std::filesystem::path runnerURL;
        // The instance's folder in the shared container; nothing when there is
        // no shared container.
        std::function<std::optional<std::filesystem::path>(const Uuid&)> webInstanceFolder;
        // Whether builds are announced to the desktop (a desktop entry per instance).
        bool registerWithDesktop = true;
    };

    explicit BundleBuilder(Environment environment);

    // Raises BuildError (targetMissing, noSharedContainer), FileError,
    // PropertyListError or MirrorError.
    std::filesystem::path build(const Instance& instance, const std::filesystem::path& folder) override;
    void removeInstanceTraces(const Instance& instance) override;
    void removeUnfinishedBuilds(const Instance& instance, const std::filesystem::path& folder) override;
    void removeRegistrationLeftovers() override;

    // Where a new bundle of the instance is written before it gets its name.
    static std::filesystem::path stagingFolder(const Uuid& id, const std::filesystem::path& folder);

    // "config.plist" (binary) and a 512-pixel "icon.png" in the instance's
    // folder of the shared container. Raises BuildError::noSharedContainer.
    void writeWebInstanceFiles(const Instance& instance) const;
    // Errors are ignored; nothing happens without a shared container.
    void removeWebInstanceFolder(const Uuid& id) const;

    const Environment& environment() const { return m_environment; }

private:
    // Everything inside the bundle folder, in the documented order.
    // Returns the icon's 512-pixel frame as PNG, for the menu entry.
    std::optional<std::string> writeBundle(const Instance& instance, const std::filesystem::path& bundle);
    void writeWebInstanceFiles(
        const Instance& instance, const InstanceConfig& config, const std::optional<std::string>& iconPNG) const;
    Environment m_environment;
};

} // namespace oskel
