#include "CommandLine.hpp"

#include "manager/bundle/AppInspector.hpp"
#include "manager/bundle/BundleBuilder.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "platform/Trash.hpp"

namespace oskel {

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    BundleBuilder builder;
    auto defaults = platform::userDefaults("com.norvane.oskel");
    // The library's place without making its folder: commands that only read
    // (or only show help) leave the disk as it was; a save makes the folder.
    CommandLineServices services { libraryFilePath(), builder, *defaults, platform::moveToTrash,
        [](const std::filesystem::path& path) {
            auto app = AppInspector().inspect(path);
            return AppDraftSource { app.name, app.bundleID, app.url.string(), app.family };
        } };
    return runCommandLine(arguments, out, err, services);
}

} // namespace oskel
