#pragma once

#include "manager/catalogue/InstanceStore.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "manager/inspection/CompatibilityDatabase.hpp"
#include "manager/network/SiteInfo.hpp"
#include "manager/routing/RoutingServices.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace oskel {

// Runs `work` away from the main thread, then the function it returns on the
// main thread. Programs pass the main loop's; tests run both at once or when
// they choose.
using BackgroundRunner = std::function<void(std::function<std::function<void()>()> work)>;

// What the window's models work with. The application makes one set and
// hands it to every editor, sheet and settings view; tests pass stand-ins.
struct UiServices {
    InstanceStore& store;
    const CompatibilityDatabase& compatibility;
    // The apps offered for new instances; may run on any thread.
    std::function<std::vector<AppInfo>()> installedApps;
    // Raises InspectionError; may run on any thread.
    std::function<AppInfo(const std::filesystem::path&)> inspect;
    // A website's title and icon; never fails; runs away from the main thread.
    std::function<SiteInfo(const std::string& url)> lookUpSite;
    // The URL schemes of an app that sign-in links may be routed for.
    std::function<std::vector<std::string>(const std::filesystem::path&)> routableSchemes;
    // Without them sign-in links cannot be switched (the section stays hidden).
    RoutingHelper* routingHelper = nullptr;
    RoutingSystem* routingSystem = nullptr;
    BackgroundRunner runInBackground;
};

} // namespace oskel
