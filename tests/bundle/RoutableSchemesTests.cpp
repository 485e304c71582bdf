/*
 * Checks how supported URL schemes are taken from an app's Info.plist. routableSchemesInInfoPlist
 * reads serialized plist text, and routableSchemes reads the app at a given path. infoWithSchemes
 * builds XML plist text holding only the given CFBundleURLTypes array.
 */
#include "common/PropertyList.hpp"
#include "manager/bundle/RoutableSchemes.hpp"

#include <gtest/gtest.h>

using namespace oskel;

static std::string infoWithSchemes(PlistArray types)
{
    return serializePropertyList(PlistDictionary { { "CFBundleURLTypes", std::move(types) } }, PlistFormat::xml);
}

// Schemes come back lower-cased and once each, but not in declaration order: discord is declared
// first, yet claude comes first, so the order follows the supported set's own ordering. The
// upper-case DISCORD collapses into the single discord entry.
TEST(RoutableSchemes, keeps_supported_schemes_in_their_own_order_lower_cased_and_once)
{
    using Schemes = std::vector<std::string>;
    auto oneType = [](PlistArray schemes) { return PlistDictionary { { "CFBundleURLSchemes", std::move(schemes) } }; };
    // The unsupported scheme is dropped and the mixed-case one is lower-cased.
    EXPECT_EQ(
        routableSchemesInInfoPlist(infoWithSchemes({ oneType({ "Slack", "unsupported" }) })), Schemes { "slack" });
    EXPECT_EQ(routableSchemesInInfoPlist(infoWithSchemes({ oneType({ "discord" }), oneType({ "claude", "DISCORD" }) })),
        (Schemes { "claude", "discord" }));
    // A list holding a value of the wrong type counts as absent: a scheme list
    // with a number declares nothing, URL types with a text declare nothing.
    EXPECT_EQ(routableSchemesInInfoPlist(infoWithSchemes({ oneType({ 3, "notion" }), oneType({ "figma" }) })),
        Schemes { "figma" });
    // One text element in the URL types list voids the whole list, even though the second entry is
    // a valid type.
    EXPECT_TRUE(routableSchemesInInfoPlist(infoWithSchemes({ "text", oneType({ "notion" }) })).empty());
    // CFBundleURLTypes given as a dictionary rather than an array declares nothing.
    EXPECT_TRUE(routableSchemesInInfoPlist(
        serializePropertyList(PlistDictionary { { "CFBundleURLTypes", oneType({ "slack" }) } }, PlistFormat::xml))
                    .empty());
    // An empty list, a binary plist without the key, unparseable text and a missing app all yield
    // an empty result instead of an error.
    EXPECT_TRUE(routableSchemesInInfoPlist(infoWithSchemes({})).empty());
    EXPECT_TRUE(routableSchemesInInfoPlist(serializePropertyList(PlistDictionary {}, PlistFormat::binary)).empty());
    EXPECT_TRUE(routableSchemesInInfoPlist("garbage").empty());
    EXPECT_TRUE(routableSchemes("/nonexistent/App.app").empty());
}
