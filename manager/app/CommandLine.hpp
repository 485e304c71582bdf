#pragma once

#include "manager/catalogue/BundleWriter.hpp"
#include "manager/catalogue/RunState.hpp"
#include "manager/inspection/AppInspector.hpp"
#include "manager/network/SiteInfo.hpp"
#include "manager/routing/RoutingServices.hpp"
#include "manager/ui/InstanceDrafts.hpp"
#include "platform/HttpClient.hpp"
#include "platform/UserDefaults.hpp"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace oskel {

// What the command line works with; main() passes the real ones, tests pass
// fakes where a real one would reach outside the test's folders.
struct CommandLineServices {
    std::filesystem::path libraryPath;
    BundleWriter& builder;
    platform::UserDefaults& defaults;
    std::function<void(const std::filesystem::path&)> moveToTrash;
    // Inspects an app bundle; raises an error whose what() is shown.
    std::function<AppDraftSource(const std::filesystem::path&)> inspectApp;
    // Looks a website up (title and icon); never fails. Without it new web
    // instances are made from the address alone.
    std::function<SiteInfo(const std::string& url)> lookUpSite;
    // Downloads the update feed.
    std::shared_ptr<platform::HttpClient> httpClient;
    // What `oskel open` routes links with; without a system it cannot.
    RoutingSystem* routingSystem = nullptr;
    RoutingHelper* linkHelper = nullptr;
    CandidateChooser* chooser = nullptr;
    // What `inspect` and `apps` ask, the same inspector `inspectApp` uses.
    std::function<const AppInspector&()> inspector;
    // What the run state of `launch`, `quit`, `running` and `watch` works
    // with; without it they make the host's services for the command.
    std::function<RunServices()> runServices;
};

// The `oskel` command line. `arguments` excludes the program name. Errors are
// written to `err` in the system's own words; the result is the exit status.
int runCommandLine(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, CommandLineServices& services);

class AppServices;
// The same with the host's services; a chooser on the terminal asks which copy
// gets a link.
int runCommandLine(
    const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err, AppServices& services);
// The same with host services made for this run alone.
int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace oskel
