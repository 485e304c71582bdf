#pragma once

#include "Instance.hpp"

#include <filesystem>

namespace oskel {

// What the store needs from the bundle builder. The application hands the
// real builder to the store; tests hand a fake, so the catalogue never
// depends on how bundles are made.
class BundleWriter {
public:
    virtual ~BundleWriter() = default;

    // Writes or refreshes the instance's bundle in (or near) the folder and
    // returns where it is. Raises BuildError or FileError.
    virtual std::filesystem::path build(const Instance& instance, const std::filesystem::path& folder) = 0;

    // Forgets everything of the instance outside its bundle: a web instance's
    // folder in the shared container and the instance's desktop entry. Errors
    // are ignored; the data folder is never touched.
    virtual void removeInstanceTraces(const Instance& instance) = 0;

    // Removes what a build of the instance that was killed part-way left in
    // the folder and in the desktop's records, besides finished bundles
    // (which the store finds by the id they carry). Errors are ignored.
    virtual void removeUnfinishedBuilds(const Instance& instance, const std::filesystem::path& folder)
    {
        (void)instance;
        (void)folder;
    }

    // Removes what killed builds of any instance left in the desktop's
    // records (temporary files), in one pass; the store calls it once under
    // each hold of the library's lock, before the first build. Errors are
    // ignored.
    virtual void removeRegistrationLeftovers() { }
};

} // namespace oskel
