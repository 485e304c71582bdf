#pragma once

#include "manager/routing/RoutingServices.hpp"

#include <filesystem>
#include <vector>

namespace oskel {

// Routing's system services on this host: applications by bundle identifier
// from Oskel's desktop entries and then the application folders (the
// desktop's own apps by their desktop file IDs in the application folders of
// the desktop), scheme
// handlers from the desktop's MIME associations, links opened by starting the
// app's program with the link as its argument.
//
// Bringing a copy forward is left to the delivery: the desktop gives one
// program no say over another's windows, and an app that receives a link
// raises its own window.
class DesktopRoutingSystem final : public RoutingSystem {
public:
    // The running list must outlive the object.
    DesktopRoutingSystem(
        const platform::RunningApplications& running, std::vector<std::filesystem::path> applicationFolders);

    const platform::RunningApplications& runningApplications() const override;
    std::optional<std::filesystem::path> applicationURL(const std::string& bundleIdentifier) const override;
    std::optional<std::optional<std::string>> defaultHandlerBundleIdentifier(const std::string& scheme) const override;
    std::optional<std::filesystem::path> ownBundleURL() const override;
    std::optional<std::string> ownBundleIdentifier() const override;
    void openURL(const std::string& url, const std::filesystem::path& application) override;
    void activate(std::int32_t pid) override;
    double now() const override;
    void sleep(std::chrono::milliseconds duration) override;

private:
    const platform::RunningApplications& m_running;
    std::vector<std::filesystem::path> m_applicationFolders;
};

} // namespace oskel
