#pragma once

#include "platform/linux/FileUserDefaults.hpp"
#include "tests/app/RunOskel.hpp"
#include "tests/support/FakeBundleWriter.hpp"
#include "tests/support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <stdexcept>

namespace oskel::test {

// The command line over a library, settings and Trash of a temporary folder;
// only "/Applications/Slack.app" inspects as an app.
struct CatalogueFixture : ::testing::Test {
    TemporaryDirectory folder;
    FakeBundleWriter builder;
    platform::FileUserDefaults defaults { folder / "defaults.plist" };
    std::vector<std::filesystem::path> trashed;
    CommandLineServices services { folder / "Library.json", builder, defaults,
        [this](const std::filesystem::path& item) { trashed.push_back(item); },
        [](const std::filesystem::path& path) {
            if (path.filename() != "Slack.app")
                throw std::runtime_error("No app there.");
            return AppDraftSource { "Slack", "com.example.slack", path.string(), AppFamily::electron };
        } };

    Output run(const std::vector<std::string>& arguments) { return runOskel(arguments, &services); }
};

} // namespace oskel::test
