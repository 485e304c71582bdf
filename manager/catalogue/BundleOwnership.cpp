/*
 * Decides whether a path is an instance's own bundle by checking, without following links, that it
 * is a folder whose configuration record carries the instance's id, and finds such bundles in a
 * folder.
 */
#include "BundleOwnership.hpp"

#include <sys/stat.h>

namespace oskel {

namespace fs = std::filesystem;

static bool carriesId(const fs::path& bundle, const Uuid& id)
{
    struct stat status { };
    // lstat doesn't follow links, so a link to a folder fails S_ISDIR.
    if (::lstat(bundle.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    auto config = readConfig(bundle);
    return config && config->id == id;
}

bool holdsOwnBundle(const fs::path& bundle, const Instance& instance)
{
    if (bundle.empty() || !bundle.is_absolute() || !carriesId(bundle, instance.id))
        return false;
    if (instance.targetPath && !instance.targetPath->empty()) {
        // The original app, or a folder holding it, is never the instance's
        // bundle, whatever record someone wrote into it.
        std::error_code error;
        auto target = fs::weakly_canonical(*instance.targetPath, error);
        auto own = fs::weakly_canonical(bundle, error);
        if (!error) {
            auto [ownEnd, targetAt] = std::mismatch(own.begin(), own.end(), target.begin(), target.end());
            // Every part of the bundle's path matched the target's, so the bundle is the target or
            // a folder above it: bundle /Apps and target /Apps/Tool.app give false.
            if (ownEnd == own.end())
                return false;
        }
    }
    return true;
}

std::vector<fs::path> ownBundlesIn(const fs::path& folder, const Uuid& id)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entries(folder, error), end; !error && entries != end; entries.increment(error))
        if (entries->path().extension() == ".app" && carriesId(entries->path(), id))
            found.push_back(entries->path());
    return found;
}

} // namespace oskel
