#include "CommandLine.hpp"

#include "manager/bundle/AppInspector.hpp"
#include "manager/catalogue/BuildError.hpp"
#include "manager/catalogue/LibraryFile.hpp"
#include "platform/Trash.hpp"

#include <stdexcept>

namespace oskel {

namespace {

    // Stands in until the bundle builder is wired in.
    class UnavailableBuilder : public BundleWriter {
    public:
        std::filesystem::path build(const Instance&, const std::filesystem::path&) override
        {
            throw std::runtime_error("Instance bundles can\u2019t be built by this version of Oskel.");
        }
        void removeInstanceTraces(const Instance&) override { }
    };

} // namespace

int runCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    UnavailableBuilder builder;
    auto defaults = platform::userDefaults("com.norvane.oskel");
    CommandLineServices services { libraryURL(), builder, *defaults, platform::moveToTrash,
        [](const std::filesystem::path& path) {
            auto app = AppInspector().inspect(path);
            return AppDraftSource { app.name, app.bundleID, app.url.string(), app.family };
        } };
    return runCommandLine(arguments, out, err, services);
}

} // namespace oskel
