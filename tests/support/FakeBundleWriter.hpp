#pragma once

#include "manager/catalogue/BuildError.hpp"
#include "manager/catalogue/BundleWriter.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace oskel::test {

// Writes an empty bundle folder named after the instance, or fails on demand
// with the missing-app error; remembers what it was asked.
class FakeBundleWriter : public BundleWriter {
public:
    std::filesystem::path build(const Instance& instance, const std::filesystem::path& folder) override
    {
        builtIn.push_back(folder);
        if (failingNames.count(instance.name))
            throw BuildError::targetMissing(instance.name);
        auto bundle = folder / (instance.name + ".app");
        std::filesystem::create_directories(bundle);
        return bundle;
    }
    void removeInstanceTraces(const Instance& instance) override { forgotten.push_back(instance.id); }

    std::vector<std::filesystem::path> builtIn;
    std::vector<Uuid> forgotten;
    std::set<std::string> failingNames;
};

} // namespace oskel::test
