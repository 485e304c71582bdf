#pragma once

#include "common/PropertyList.hpp"
#include "manager/catalogue/BuildError.hpp"
#include "manager/catalogue/BundleWriter.hpp"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace oskel::test {

// Writes a bundle folder named after the instance that holds only the
// configuration record (so the store can tell it is the instance's own), or
// fails on demand with the missing-app error; remembers what it was asked.
class FakeBundleWriter : public BundleWriter {
public:
    std::filesystem::path build(const Instance& instance, const std::filesystem::path& folder) override
    {
        builtIn.push_back(folder);
        if (beforeBuild)
            beforeBuild(instance);
        if (failingNames.count(instance.name))
            throw BuildError::targetMissing(instance.name);
        auto bundle = instance.bundlePath && std::filesystem::exists(*instance.bundlePath)
            ? std::filesystem::path(*instance.bundlePath)
            : folder / (instance.name + ".app");
        std::filesystem::create_directories(bundle / "Contents");
        PlistDictionary info;
        info["OskelInstance"] = PlistValue(encodeInstanceConfig(makeInstanceConfig(instance)));
        writePropertyListFile(PlistValue(std::move(info)), bundle / "Contents" / "Info.plist", PlistFormat::xml);
        return bundle;
    }
    void removeInstanceTraces(const Instance& instance) override { forgotten.push_back(instance.id); }
    void removeRegistrationLeftovers() override { ++leftoverSweeps; }

    std::vector<std::filesystem::path> builtIn;
    std::vector<Uuid> forgotten;
    int leftoverSweeps = 0;
    std::set<std::string> failingNames;
    std::function<void(const Instance&)> beforeBuild;
};

} // namespace oskel::test
