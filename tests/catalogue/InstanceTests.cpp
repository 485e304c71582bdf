/*
 * Checks the value rules of the instance model. It covers how a bundle identifier and a default
 * data folder are derived from an instance's ID and name, and which separation level, strategy,
 * launch mode and data keeping each app family gets. It also covers what the launcher's config
 * carries, and how repairing names marks instances for a rebuild. Every test works on plain
 * values, with no files or processes.
 */
#include "manager/catalogue/Instance.hpp"

#include <gtest/gtest.h>

using namespace oskel;

// A fixed ID keeps every expected string exact; fromString gives an optional, and the dereference
// relies on this text parsing.
static const Uuid fixedID = *Uuid::fromString("1A2B3C4D-0000-4000-8000-00000000ABCD");

TEST(Instance, bundle_identifier_is_the_prefix_and_32_lower_case_hex_digits)
{
    // The expected identifier is the UUID with its hyphens dropped and its letters lowered, after
    // a fixed prefix: 1A2B3C4D-0000-4000-8000-00000000ABCD becomes
    // 1a2b3c4d00004000800000000000abcd.
    EXPECT_EQ(makeBundleIdentifier(fixedID), "com.norvane.oskel.p.1a2b3c4d00004000800000000000abcd");
}

TEST(Instance, default_data_path_replaces_separators_and_appends_the_id_prefix)
{
    const std::string prefix = "~/Library/Application Support/Oskel/Instances/";
    // Each slash, colon and backslash becomes a hyphen and every other character, spaces included,
    // stays. A space and the ID's first eight characters, upper case as the ID prints, are then
    // appended.
    EXPECT_EQ(defaultDataPath("Mail: Work/Home", fixedID), prefix + "Mail- Work-Home 1A2B3C4D");
    EXPECT_EQ(defaultDataPath("a/b:c\\d", fixedID), prefix + "a-b-c-d 1A2B3C4D");
    // A leading separator, or a name made only of separators, is still mapped one character at a
    // time, so nothing is trimmed and no name ends up empty.
    EXPECT_EQ(defaultDataPath("/x", fixedID), prefix + "-x 1A2B3C4D");
    EXPECT_EQ(defaultDataPath("//", fixedID), prefix + "-- 1A2B3C4D");
}

TEST(Instance, family_rules)
{
    struct Row {
        AppFamily family;
        SeparationLevel level;
        SeparationStrategy strategy;
        LaunchMode mode;
        bool keepsData;
    } rows[] = {
        { AppFamily::chromium, SeparationLevel::full, SeparationStrategy::chromiumUserDataDir, LaunchMode::direct,
            true },
        { AppFamily::electron, SeparationLevel::full, SeparationStrategy::electronUserDataDir, LaunchMode::direct,
            true },
        { AppFamily::firefox, SeparationLevel::full, SeparationStrategy::firefoxProfile, LaunchMode::direct, true },
        { AppFamily::native, SeparationLevel::full, SeparationStrategy::homeOverride, LaunchMode::identity, true },
        { AppFamily::sandboxed, SeparationLevel::instancesOnly, SeparationStrategy::none, LaunchMode::direct, false },
        { AppFamily::iOS, SeparationLevel::limited, SeparationStrategy::none, LaunchMode::direct, false },
        { AppFamily::web, SeparationLevel::full, SeparationStrategy::none, LaunchMode::direct, false },
    };
    // In these rows keepsData is true exactly where the strategy is not none, and native is the
    // only family launched by identity.
    for (const auto& row : rows) {
        // Without the trace a failure inside the loop would not say which family's row broke.
        SCOPED_TRACE(rawValue(row.family));
        EXPECT_EQ(separationLevel(row.family), row.level);
        EXPECT_EQ(defaultStrategy(row.family), row.strategy);
        EXPECT_EQ(defaultLaunchMode(row.family), row.mode);
        EXPECT_EQ(familyKeepsData(row.family), row.keepsData);
    }
}

TEST(Instance, config_always_carries_the_current_launcher_version_and_the_url_unchanged)
{
    Instance instance;
    instance.id = fixedID;
    instance.stubVersion = 0;
    instance.url = "https://example.com";
    instance.targetName = "not carried";
    auto config = makeInstanceConfig(instance);
    // The instance stores 0, yet the config reports 9, which this test takes as the current
    // launcher version, so the stored stubVersion is not what gets copied.
    EXPECT_EQ(config.stubVersion, 9);
    EXPECT_EQ(config.url, "https://example.com");
    instance.url.reset();
    // With url reset the encoded config has no url key at all, not a null one; count checks only
    // whether the key is there.
    EXPECT_FALSE(encodeInstanceConfig(makeInstanceConfig(instance)).count("url"));
}

TEST(Instance, name_repair_marks_only_changed_instances_outdated)
{
    std::vector<Instance> instances(2);
    // The name has spaces around it and a U+200F direction mark, all of which the repair removes.
    instances[0].name = " \u200FMail ";
    instances[0].stubVersion = 9;
    instances[1].name = "Clean";
    instances[1].stubVersion = 9;
    // repairNames returns how many names it changed, here only the first.
    EXPECT_EQ(repairNames(instances), 1);
    EXPECT_EQ(instances[0].name, "Mail");
    // Setting a changed instance's stubVersion to 0 is what makes isOutdated report it; the
    // untouched instance keeps 9.
    EXPECT_EQ(instances[0].stubVersion, 0);
    EXPECT_TRUE(isOutdated(instances[0]));
    EXPECT_EQ(instances[1].stubVersion, 9);
    EXPECT_FALSE(isOutdated(instances[1]));
}
