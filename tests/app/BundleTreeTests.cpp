#include "common/PropertyList.hpp"
#include "manager/bundle/RoutableSchemes.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using namespace oskel;

// The build's own application bundle: identity, version, and the URL schemes
// that let the system hand sign-in links to Oskel.
TEST(BundleTree, the_built_oskel_app_declares_its_identity_and_every_routable_scheme)
{
    std::filesystem::path app = std::filesystem::path(OSKEL_BINARY_DIR) / "Oskel.app";
    auto info = readPropertyListFile(app / "Contents" / "Info.plist");
    ASSERT_TRUE(info && info->dictionary());
    const auto& dictionary = *info->dictionary();
    EXPECT_EQ(*dictionary.at("CFBundleIdentifier").string(), "com.norvane.oskel");
    EXPECT_FALSE(dictionary.at("CFBundleShortVersionString").string()->empty());
    EXPECT_FALSE(dictionary.at("CFBundleVersion").string()->empty());
    EXPECT_EQ(routableSchemes(app).size(), supportedSchemes.size());
    EXPECT_TRUE(std::filesystem::exists(app / "Contents" / "MacOS" / "Oskel"));
    EXPECT_TRUE(std::filesystem::exists(app / "Contents" / "Resources" / "Compatibility.json"));
}
