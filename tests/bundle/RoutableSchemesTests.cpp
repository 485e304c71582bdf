#include "common/PropertyList.hpp"
#include "manager/bundle/RoutableSchemes.hpp"

#include <gtest/gtest.h>

using namespace oskel;

static std::string infoWithSchemes(PlistArray types)
{
    return serializePropertyList(PlistDictionary { { "CFBundleURLTypes", std::move(types) } }, PlistFormat::xml);
}

TEST(RoutableSchemes, keeps_supported_schemes_in_their_own_order_lower_cased_and_once)
{
    using Schemes = std::vector<std::string>;
    auto oneType = [](PlistArray schemes) { return PlistDictionary { { "CFBundleURLSchemes", std::move(schemes) } }; };
    EXPECT_EQ(
        routableSchemesInInfoPlist(infoWithSchemes({ oneType({ "Slack", "unsupported" }) })), Schemes { "slack" });
    EXPECT_EQ(routableSchemesInInfoPlist(infoWithSchemes({ oneType({ "discord" }), oneType({ "claude", "DISCORD" }) })),
        (Schemes { "claude", "discord" }));
    // Entries of the wrong type are skipped, not fatal.
    EXPECT_EQ(routableSchemesInInfoPlist(infoWithSchemes({ "text", oneType({ 3, "notion" }) })), Schemes { "notion" });
    EXPECT_TRUE(routableSchemesInInfoPlist(infoWithSchemes({})).empty());
    EXPECT_TRUE(routableSchemesInInfoPlist(serializePropertyList(PlistDictionary {}, PlistFormat::binary)).empty());
    EXPECT_TRUE(routableSchemesInInfoPlist("garbage").empty());
    EXPECT_TRUE(routableSchemes("/nonexistent/App.app").empty());
}
