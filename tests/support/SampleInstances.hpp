#pragma once

#include "manager/catalogue/Instance.hpp"

#include <optional>
#include <string>

namespace oskel::test {

// The id the golden launchers, the library samples and the fuzz seeds were
// made with; their bytes depend on it.
inline const Uuid sampleID = *Uuid::fromString("1A2B3C4D-0000-4000-8000-00000000ABCD");

// The sample instances of the tests, benchmarks and fuzz seeds, made the way
// the store records one: the bundle identifier always follows the id (a
// random one unless given). Each caller then sets what its case is about.
inline Instance sampleApp(const std::string& name, std::optional<Uuid> id = std::nullopt)
{
    Instance instance;
    instance.id = id ? *id : Uuid::random();
    instance.bundleIdentifier = makeBundleIdentifier(instance.id);
    instance.name = name;
    return instance;
}

// A web instance of `url`, of the web family.
inline Instance sampleWeb(const std::string& name, const std::string& url, std::optional<Uuid> id = std::nullopt)
{
    auto instance = sampleApp(name, id);
    instance.kind = InstanceKind::web;
    instance.family = AppFamily::web;
    instance.url = url;
    return instance;
}

} // namespace oskel::test
