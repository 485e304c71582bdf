/*
 * Runs the command line on the host's own services. Each service object is built on the stack of
 * this call and gathered into CommandLineServices, so they live exactly as long as this one run.
 * The call then hands over to the overload that takes the services.
 */
#include "CommandLine.hpp"

#include "TerminalChooser.hpp"
#include "manager/bundle/AppInspector.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "manager/network/SiteInfoFetcher.hpp"
#include "manager/routing/DesktopRoutingSystem.hpp"
#include "manager/routing/LinkHelper.hpp"
#include "platform/Trash.hpp"
#include "platform/linux/ProcRunningApplications.hpp"
#include "platform/linux/SpawnApplicationOpener.hpp"

#include <iostream>
#include <unistd.h>

namespace oskel {

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    BundleBuilder builder;
    auto defaults = platform::userDefaults("com.norvane.oskel");
    // The library's place without making its folder: commands that only read
    // (or only show help) leave the disk as it was; a save makes the folder.
    std::shared_ptr<platform::HttpClient> client = platform::makeHttpClient();
    platform::ProcRunningApplications running;
    DesktopRoutingSystem routing(running, AppInspector::standardApplicationFolders());
    platform::SpawnApplicationOpener opener;
    LinkHelper linkHelper(opener);
    // The chooser is told to ask only when both stdin and stderr are terminals.
    TerminalChooser chooser(std::cin, std::cerr, ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO));
    // The fields are filled in declaration order; inspector and runServices are left empty.
    CommandLineServices services { libraryFilePath(), builder, *defaults, platform::moveToTrash,
        [](const std::filesystem::path& path) {
            // An inspection failure propagates out of the action, and runCommandLine then prints
            // what() and returns 1.
            auto app = AppInspector().inspect(path);
            return AppDraftSource { app.name, app.bundleID, app.url.string(), app.family };
        },
        [client](const std::string& url) { return SiteInfoFetcher(*client).fetch(url); }, client, &routing, &linkHelper,
        &chooser };
    return runCommandLine(arguments, out, err, services);
}

} // namespace oskel
